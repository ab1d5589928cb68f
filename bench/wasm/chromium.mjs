// The engine module in a Chromium worker, and parseLogFiles end to end in Chromium, over a
// generated journal folder.
// Usage: node bench/wasm/chromium.mjs [DIR] [REPETITIONS]   (DIR default /tmp/varnel-wasm-bench/j256)
// The files are fetched into the page before timing; each run then starts from bytes in memory.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { launchChromium } from './lib/browser.mjs';
import { buildParseRunPage } from './lib/bundle.mjs';
import { serveDir } from './lib/serve.mjs';
import { nativeCli } from './lib/paths.mjs';
import { spawnSync } from 'node:child_process';
import { median, MiB, rate } from './lib/stats.mjs';

const dir = process.argv[2] ?? '/tmp/varnel-wasm-bench/j256';
const repetitions = Number(process.argv[3] ?? 3);
const paths = readdirSync(dir, { withFileTypes: true, recursive: true })
  .filter((entry) => entry.isFile() && /\.log$/i.test(entry.name))
  .map((entry) => join(entry.parentPath ?? entry.path, entry.name))
  .sort();
const extra = {};
const names = paths.map((path) => {
  const name = `/bench/${relative(dir, path)}`;
  extra[name] = ['application/octet-stream', readFileSync(path)];
  return name;
});
const totalBytes = paths.reduce((sum, path) => sum + extra[`/bench/${relative(dir, path)}`][1].byteLength, 0);

const dist = await buildParseRunPage();
const workerAsset = readdirSync(join(dist, 'assets')).find((name) => name.startsWith('parse-log-worker-'));
const server = await serveDir(dist, extra);
const browser = await launchChromium();
try {
  const page = await browser.context.newPage();
  await page.goto(`${server.url}/index.html`);
  await page.waitForFunction(() => window.varnel);
  await page.evaluate(async (names) => {
    window.bench = { names, buffers: await Promise.all(names.map(async (name) => (await fetch(name)).arrayBuffer())) };
  }, names);
  console.log(`${paths.length} files, ${(totalBytes / MiB).toFixed(1)} MiB, ${repetitions} repetitions (medians); navigator.hardwareConcurrency = ${await page.evaluate(() => navigator.hardwareConcurrency)}`);

  // One worker, the files one after another, as the worker protocol answers them; once per
  // setting of the module (piece size, form of the records), each on a fresh worker.
  const WHOLE = 0xffffffff;
  const setups = [
    { label: 'pieces, columns', pieceBytes: 0, json: 0 },
    { label: 'whole text, columns', pieceBytes: WHOLE, json: 0 },
    { label: 'pieces, JSON', pieceBytes: 0, json: 1 },
  ];
  // The settings take turns in every repetition, so that a change in the machine's load touches
  // them alike; use a multiple of three repetitions.
  const runsOf = new Map(setups.map((setup) => [setup, []]));
  // The native engine on the same folder in every repetition, for ratios taken under the same load.
  const cli = nativeCli();
  const nativeTimes = [];
  for (let i = 0; i < repetitions; i++) {
    if (cli) {
      const start = process.hrtime.bigint();
      const run = spawnSync(cli, ['parse', '--threads', '1', dir], { stdio: 'ignore' });
      if (run.status === 0) nativeTimes.push(Number(process.hrtime.bigint() - start) / 1e9);
    }
    // The order turns from one repetition to the next: a worker that starts after another may find
    // the module's optimized code still in the process.
    for (const setup of [...setups.slice(i % setups.length), ...setups.slice(0, i % setups.length)]) {
      runsOf.get(setup).push(
        await page.evaluate(
          async ({ asset, setup }) => {
            // The worker script itself, started through a wrapper that sets the module up, adds up
            // the time spent inside the module (decoding, parsing, writing the records) and the
            // time the worker spends posting its "done" replies (copying the records out), and
            // tells them with every reply.
            const wrapper = `
              import '${location.origin}/assets/${asset}';
              let moduleMs = 0;
              let postMs = 0;
              const instantiate = WebAssembly.instantiate;
              WebAssembly.instantiate = async (module, imports) => {
                const real = (await instantiate(module, imports)).exports;
                const timed = (name) => (...args) => { const start = performance.now(); try { return real[name](...args); } finally { moduleMs += performance.now() - start; } };
                const exports = { ...real, vl_prepare: timed('vl_prepare'), vl_parse: timed('vl_parse') };
                exports._initialize = () => { real._initialize(); real.vl_set_piece_bytes(${setup.pieceBytes}); real.vl_set_json_records(${setup.json}); };
                return { exports };
              };
              const post = self.postMessage.bind(self);
              self.postMessage = (reply, transfer) => {
                const start = performance.now();
                post({ ...reply, moduleMs, postMs }, transfer);
                if (reply.type === 'done') postMs += performance.now() - start;
              };
            `;
            const worker = new Worker(URL.createObjectURL(new Blob([wrapper], { type: 'text/javascript' })), { type: 'module' });
            let receiveMs = 0;
            const ask = (request, transfer) =>
              new Promise((resolve, reject) => {
                worker.onmessage = (event) => {
                  // The reply is copied in when it is first read.
                  const start = performance.now();
                  const reply = event.data;
                  if (reply.type === 'done') receiveMs += performance.now() - start;
                  if (reply.type === 'done') resolve(reply);
                  if (reply.type === 'error') reject(new Error(reply.message));
                };
                worker.postMessage(request, transfer);
              });
            const warm = await ask({ type: 'parse-file', jobId: 0, text: '', name: 'warm.log' }, []);
            receiveMs = 0;
            const copies = window.bench.buffers.map((buffer) => buffer.slice(0));
            const start = performance.now();
            let kept = 0;
            let last = warm;
            for (let index = 0; index < copies.length; index++) {
              last = await ask({ type: 'parse-buffer', jobId: index + 1, buffer: copies[index], name: window.bench.names[index].split('/').pop(), lastModified: 1736935200000 }, [copies[index]]);
              kept += last.events.length;
            }
            const seconds = (performance.now() - start) / 1000;
            worker.terminate();
            return {
              seconds,
              kept,
              moduleSeconds: (last.moduleMs - warm.moduleMs) / 1000,
              // The last reply's own posting is not in its postMs.
              postSeconds: (last.postMs - warm.postMs) / 1000,
              receiveSeconds: receiveMs / 1000,
            };
          },
          { asset: workerAsset, setup },
        ),
      );
    }
  }
  const native = nativeTimes.length > 0 ? median(nativeTimes) : null;
  if (native !== null) console.log(`native engine (varnel-cli parse --threads 1, summary), between the runs: ${native.toFixed(3)} s, ${rate(totalBytes, native)}`);
  for (const setup of setups) {
    const runs = runsOf.get(setup);
    const pick = (key) => median(runs.map((run) => run[key]));
    const worker = pick('seconds');
    const inModule = pick('moduleSeconds');
    const kept = runs[0].kept;
    const ratio = native === null ? '' : `, ${((native / inModule) * 100).toFixed(0)} % of native`;
    console.log(`worker, ${setup.label}: inside the module (decode, parse, records written) ${inModule.toFixed(3)} s, ${rate(totalBytes, inModule)}${ratio}`);
    console.log(`worker, ${setup.label}: records delivered to the page ${worker.toFixed(3)} s, ${rate(totalBytes, worker)}, ${(kept / worker).toFixed(0)} kept records/s; posting "done" in the worker ${pick('postSeconds').toFixed(3)} s (all files but the last), reading it on the page ${pick('receiveSeconds').toFixed(3)} s`);
  }

  // parseLogFiles over File objects, with as many workers as the machine has cores.
  const runTimes = [];
  let runKept = 0;
  for (let i = 0; i < repetitions; i++) {
    const { seconds, kept } = await page.evaluate(async () => {
      const files = window.bench.buffers.map((buffer, index) => new File([buffer], window.bench.names[index].split('/').pop(), { lastModified: 1736935200000 }));
      const start = performance.now();
      const events = await window.varnel.parseLogFiles(files);
      return { seconds: (performance.now() - start) / 1000, kept: events.length };
    });
    runTimes.push(seconds);
    runKept = kept;
  }
  const run = median(runTimes);
  console.log(`parseLogFiles end to end: ${run.toFixed(3)} s, ${rate(totalBytes, run)}, ${(runKept / run).toFixed(0)} kept records/s (${runKept} kept); runs in order: ${runTimes.map((t) => t.toFixed(3)).join(', ')} s (the first one compiles the module)`);
} finally {
  await browser.close();
  await server.close();
}
