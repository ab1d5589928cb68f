// Serve-mode figures: start-up to the printed address, and the round trip of one command call
// and of one page request over loopback HTTP (sequential, keep-alive, node as the client).
//
//   node bench/host/serve-invoke.mjs [--cli PATH] [--calls N] [--starts N]
import { mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { cliPath, startServe } from '../../tests/e2e/helpers/serve.mjs';

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv[i + 1] : fallback;
};
const cli = option('--cli', cliPath());
const calls = Number(option('--calls', 500));
const starts = Number(option('--starts', 10));

const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
const p95 = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length * 0.95)];
const work = mkdtempSync(join(tmpdir(), 'varnel-bench-serve-'));
process.env.XDG_DATA_HOME = join(work, 'data');

const startTimes = [];
for (let i = 0; i < starts; i++) {
  const t0 = process.hrtime.bigint();
  const server = await startServe({ cli });
  startTimes.push(Number(process.hrtime.bigint() - t0) / 1e6);
  await server.stop();
}

const server = await startServe({ cli });
const port = Number(new URL(server.origin).port);
const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
function roundTrip(options, body) {
  return new Promise((resolve, reject) => {
    const t0 = process.hrtime.bigint();
    const req = http.request({ host: '127.0.0.1', port, agent, ...options }, (res) => {
      res.resume();
      res.on('end', () => resolve(Number(process.hrtime.bigint() - t0) / 1e6));
    });
    req.on('error', reject);
    req.end(body);
  });
}
const invokeHeaders = { Origin: server.origin, 'X-Varnel-Token': server.token, 'Content-Type': 'application/json' };
const invokeBody = JSON.stringify({ name: 'list_workspace_backups', args: {} });
const invokeTimes = [];
const pageTimes = [];
for (let i = 0; i < calls; i++) {
  invokeTimes.push(await roundTrip({ method: 'POST', path: '/api/invoke', headers: invokeHeaders }, invokeBody));
  pageTimes.push(await roundTrip({ method: 'GET', path: '/index.html' }));
}
agent.destroy();
await server.stop();
rmSync(work, { recursive: true, force: true });

console.log(`serve start to printed address, median of ${starts}: ${median(startTimes).toFixed(1)} ms`);
console.log(`command call (list_workspace_backups), median of ${calls}: ${median(invokeTimes).toFixed(2)} ms, p95 ${p95(invokeTimes).toFixed(2)} ms`);
console.log(`page request (/index.html, decompressed per request), median of ${calls}: ${median(pageTimes).toFixed(2)} ms, p95 ${p95(pageTimes).toFixed(2)} ms`);
