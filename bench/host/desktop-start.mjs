// Start-up benchmark of the desktop shell under Xvfb: time from spawning `varnel` to the start
// page's load event, and the memory of the shell with its web processes once the page is up.
//
//   node bench/host/desktop-start.mjs [--runs N] [--shell PATH] [--baseline]
//
// --baseline loads a one-line page from a loopback server (through the development-server
// switch) instead of the built-in pages: the cost of the shell and the web view alone.
//
// One unmeasured run first fills the disk cache and creates the profile; then N measured runs
// share that profile (a warm start, as on a user's second launch).
import { once } from 'node:events';
import { mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchShell, startXvfb, treeRssKiB } from '../../tests/desktop/shell-driver.mjs';

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv[i + 1] : fallback;
};
const runs = Number(option('--runs', 10));
const shell = option('--shell', process.env.VARNEL_DESKTOP ?? join(process.env.VARNEL_BUILD_DIR ?? 'build', 'host/gtk/varnel'));

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const work = mkdtempSync(join(tmpdir(), 'varnel-bench-start-'));
const env = { HOME: join(work, 'home'), XDG_DATA_HOME: join(work, 'data') };
let baseline;
if (argv.includes('--baseline')) {
  baseline = http.createServer((_req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><meta charset="utf-8"><title>Варнель</title><p>baseline</p>');
  });
  baseline.listen(0, '127.0.0.1');
  await once(baseline, 'listening');
  env.VARNEL_DEV_SERVER = `http://127.0.0.1:${baseline.address().port}/`;
}
const xvfb = await startXvfb();
const samples = [];
try {
  for (let run = 0; run <= runs; run++) {
    const app = launchShell(shell, { env, display: xvfb.display });
    const load = await app.nextLoad(60000);
    const cpuAtLoadMs = treeRssKiB(app.child.pid).reduce((sum, p) => sum + p.cpuMs, 0);
    // Let the page settle before reading memory.
    await app.eval('await new Promise((r) => setTimeout(r, 1000)); return null;');
    const processes = treeRssKiB(app.child.pid);
    const { code } = await app.close();
    if (code !== 0) throw new Error(`run ${run}: exit status ${code}`);
    if (run === 0) continue;
    samples.push({ wallMs: load.wallMs, shellMs: load.ms, cpuAtLoadMs, rssKiB: processes.reduce((s, p) => s + p.rss, 0), processes });
    console.log(`run ${run}: load event ${load.wallMs.toFixed(0)} ms after spawn (${load.ms.toFixed(0)} ms after main, ${cpuAtLoadMs} ms of CPU), RSS ${(samples.at(-1).rssKiB / 1024).toFixed(1)} MiB`);
  }
} finally {
  await xvfb.stop();
  baseline?.close();
  rmSync(work, { recursive: true, force: true });
}

const byName = new Map();
for (const p of samples.at(-1).processes) byName.set(p.name, (byName.get(p.name) ?? 0) + p.rss);
console.log(`\n${baseline ? 'BASELINE (one-line page) ' : ''}warm start to load event, median of ${runs}: ${median(samples.map((s) => s.wallMs)).toFixed(0)} ms after spawn, ${median(samples.map((s) => s.shellMs)).toFixed(0)} ms after main()`);
console.log(`  CPU time of the process tree up to the load event, median: ${median(samples.map((s) => s.cpuAtLoadMs)).toFixed(0)} ms`);
console.log(`  min ${Math.min(...samples.map((s) => s.wallMs)).toFixed(0)} ms, max ${Math.max(...samples.map((s) => s.wallMs)).toFixed(0)} ms`);
console.log(`memory after load (RSS sum of the process tree), median: ${(median(samples.map((s) => s.rssKiB)) / 1024).toFixed(1)} MiB`);
console.log(`  last run by process: ${[...byName].map(([n, kib]) => `${n} ${(kib / 1024).toFixed(1)} MiB`).join(', ')}`);
