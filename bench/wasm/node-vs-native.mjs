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

// Besides the wall time, the CPU time (user + system) of the work: on a machine shared with other
// work it changes far less with the load than the wall time does.
function timeCommand(args, output) {
  const times = [];
  const cpu = [];
  const quoted = [cli, ...args].map((arg) => `'${arg.replace(/'/g, "'\\''")}'`).join(' ');
  for (let i = 0; i < repetitions; i++) {
    const start = process.hrtime.bigint();
    // The shell's `times` reports its children's CPU time on its second line.
    const run = spawnSync('bash', ['-c', `${quoted} > ${output === 'ignore' ? '/dev/null' : output}; status=$?; times >&2; exit $status`], { stdio: ['ignore', 'ignore', 'pipe'], encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`${cli} ${args.join(' ')} failed`);
    times.push(Number(process.hrtime.bigint() - start) / 1e9);
    const children = run.stderr.trim().split('\n').at(-1).match(/(\d+)m([\d.]+)s\s+(\d+)m([\d.]+)s/);
    cpu.push(Number(children[1]) * 60 + Number(children[2]) + Number(children[3]) * 60 + Number(children[4]));
  }
  return { seconds: median(times), cpuSeconds: median(cpu) };
}

const engine = await loadEngineForNode();
const wasmBytes = readFileSync(wasm);
let engines = null;

// pieceBytes: where the module ends a piece of text (0: its default, 0xffffffff: the whole text
// in one call); format: how the records leave the module ('columns' or 'json').
async function timeWasm(coreOnly, { pieceBytes = 0, format = 'columns' } = {}) {
  const times = [];
  const cpu = [];
  let kept = 0;
  for (let i = 0; i < repetitions; i++) {
    kept = 0;
    const start = process.hrtime.bigint();
    const cpuStart = process.cpuUsage();
    for (const file of files) {
      const instance = await engines.acquire();
      instance.setPieceBytes(pieceBytes);
      instance.setRecordFormat(format);
      instance.prepareBytes(file.bytes);
      if (coreOnly) {
        const exports = instance.exports;
        kept += exports.vl_parse(0, 0, 0, 0, file.lastModified, 1, Date.now());
        exports.vl_release();
      } else {
        kept += instance.parse({ name: basename(file.path), lastModified: file.lastModified }).events.length;
      }
      engines.settle(false);
    }
    times.push(Number(process.hrtime.bigint() - start) / 1e9);
    const used = process.cpuUsage(cpuStart);
    cpu.push((used.user + used.system) / 1e6);
  }
  return { seconds: median(times), cpuSeconds: median(cpu), kept };
}

const WHOLE = 0xffffffff;
const nativeSummary = timeCommand(['parse', '--threads', '1', dir], 'ignore');
const nativeJsonl = timeCommand(['parse', '--jsonl', '--threads', '1', dir], 'ignore');
// Each setting runs on a fresh compile of the module, so that none profits from the tier-up that
// an earlier setting paid for.
async function fresh(run) {
  engines = new engine.EngineInstances(async () => new WebAssembly.Module(wasmBytes));
  return run();
}
const rows = [
  ['module only, pieces, columns', await fresh(() => timeWasm(true))],
  ['module only, whole text, columns', await fresh(() => timeWasm(true, { pieceBytes: WHOLE }))],
  ['module only, pieces, JSON', await fresh(() => timeWasm(true, { format: 'json' }))],
  ['records as objects, pieces, columns', await fresh(() => timeWasm(false))],
  ['records as objects, pieces, JSON', await fresh(() => timeWasm(false, { format: 'json' }))],
];
const describe = ({ seconds, cpuSeconds }) => `${seconds.toFixed(3)} s, ${rate(totalBytes, seconds)}; CPU ${cpuSeconds.toFixed(3)} s, ${rate(totalBytes, cpuSeconds)}`;
console.log(`native engine (varnel-cli parse --threads 1, summary): ${describe(nativeSummary)}`);
console.log(`native engine + JSON lines (--jsonl > /dev/null):      ${describe(nativeJsonl)}`);
for (const [label, result] of rows) {
  console.log(`wasm in node, ${label}: ${describe(result)}, kept ${result.kept}; of native summary ${((nativeSummary.seconds / result.seconds) * 100).toFixed(0)} % (wall), ${((nativeSummary.cpuSeconds / result.cpuSeconds) * 100).toFixed(0)} % (CPU)`);
}
