// The engine module in node against the native engine on the same files, one thread each.
// Usage: node bench/wasm/node-vs-native.mjs [DIR] [REPETITIONS]
//   DIR: a generated journal folder (default /tmp/varnel-wasm-bench/j256, made with
//        `varnel-cli generate --out DIR --seed 3 --size 256M` when missing).
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { basename, join } from 'node:path';
import { loadEngineForNode } from './lib/bundle.mjs';
import { nativeCli, wasmFile } from './lib/paths.mjs';
import { median, MiB, rate } from './lib/stats.mjs';

const dir = process.argv[2] ?? '/tmp/varnel-wasm-bench/j256';
const repetitions = Number(process.argv[3] ?? 5);
const cli = nativeCli();
const wasm = wasmFile();
if (!cli || !wasm) throw new Error('build varnel-cli and varnel_wasm first (VARNEL_BUILD_DIR / VARNEL_CLI / VARNEL_WASM_FILE)');
if (!existsSync(dir)) {
  const run = spawnSync(cli, ['generate', '--out', dir, '--seed', '3', '--size', '256M'], { stdio: 'inherit' });
  if (run.status !== 0) process.exit(1);
}

function logFiles(root) {
  return readdirSync(root, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile() && /\.log$/i.test(entry.name))
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name))
    .sort();
}

const files = logFiles(dir).map((path) => ({ path, bytes: readFileSync(path), lastModified: Math.floor(statSync(path).mtimeMs) }));
const totalBytes = files.reduce((sum, file) => sum + file.bytes.byteLength, 0);
console.log(`${files.length} files, ${(totalBytes / MiB).toFixed(1)} MiB, ${repetitions} repetitions (medians)`);

function timeCommand(args, output) {
  const times = [];
  for (let i = 0; i < repetitions; i++) {
    const start = process.hrtime.bigint();
    const run = spawnSync(cli, args, { stdio: ['ignore', output, 'ignore'], maxBuffer: 1 << 30 });
    if (run.status !== 0) throw new Error(`${cli} ${args.join(' ')} failed`);
    times.push(Number(process.hrtime.bigint() - start) / 1e9);
  }
  return median(times);
}

const engine = await loadEngineForNode();
const module = new WebAssembly.Module(readFileSync(wasm));
const engines = new engine.EngineInstances(async () => module);

async function timeWasm(coreOnly) {
  const times = [];
  let kept = 0;
  for (let i = 0; i < repetitions; i++) {
    kept = 0;
    const start = process.hrtime.bigint();
    for (const file of files) {
      const instance = await engines.acquire();
      instance.prepareBytes(file.bytes);
      if (coreOnly) {
        const exports = instance.exports;
        kept += exports.vl_parse(0, 0, 0, 0, file.lastModified, 1);
        exports.vl_release();
      } else {
        kept += instance.parse({ name: basename(file.path), lastModified: file.lastModified }).events.length;
      }
      engines.settle(false);
    }
    times.push(Number(process.hrtime.bigint() - start) / 1e9);
  }
  return { seconds: median(times), kept };
}

const nativeSummary = timeCommand(['parse', '--threads', '1', dir], 'ignore');
const nativeJsonl = timeCommand(['parse', '--jsonl', '--threads', '1', dir], 'ignore');
const core = await timeWasm(true);
const full = await timeWasm(false);
console.log(`native engine (varnel-cli parse --threads 1, summary): ${nativeSummary.toFixed(3)} s, ${rate(totalBytes, nativeSummary)}`);
console.log(`native engine + JSON lines (--jsonl > /dev/null):      ${nativeJsonl.toFixed(3)} s, ${rate(totalBytes, nativeJsonl)}`);
console.log(`wasm in node, module only (decode, parse, JSON):      ${core.seconds.toFixed(3)} s, ${rate(totalBytes, core.seconds)}, kept ${core.kept}`);
console.log(`wasm in node, records as objects (the worker's work): ${full.seconds.toFixed(3)} s, ${rate(totalBytes, full.seconds)}, kept ${full.kept}`);
console.log(`ratio module only / native summary: ${(nativeSummary / core.seconds * 100).toFixed(0)} %`);
console.log(`ratio module only / native JSON lines: ${(nativeJsonl / core.seconds * 100).toFixed(0)} %`);
console.log(`ratio records as objects / native summary: ${(nativeSummary / full.seconds * 100).toFixed(0)} %`);
