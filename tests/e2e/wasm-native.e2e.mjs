// The engine module run by node gives the same records, field by field, as the native engine
// (`varnel-cli parse --jsonl`) on the same files: edge-case files, generated journals, the bundled
// sample journal and the real samples when they are present; with the module's default pieces,
// with a piece ending at every record start, and with the records handed over as JSON.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, relative } from 'node:path';
import { loadEngineForNode } from '../../bench/wasm/lib/bundle.mjs';
import { nativeCli, repoRoot, wasmFile } from '../../bench/wasm/lib/paths.mjs';

const wasm = wasmFile();
const cli = nativeCli();
if (!wasm || !cli) {
  console.error(`wasm-native: missing ${!wasm ? 'varnel-engine.wasm' : ''} ${!cli ? 'varnel-cli' : ''} (VARNEL_BUILD_DIR)`);
  process.exit(1);
}
const engine = await loadEngineForNode();
const module = new WebAssembly.Module(readFileSync(wasm));
const engines = new engine.EngineInstances(async () => module);

function logFilesBelow(dir) {
  const found = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) found.push(...logFilesBelow(path));
    else if (/\.log$/i.test(entry.name)) found.push(path);
  }
  return found.sort();
}

function mtimeMs(path) {
  return Number(statSync(path, { bigint: true }).mtimeNs / 1000000n);
}

const nativeCache = new Map();

/** The native engine's kept records of one file, as objects. */
function nativeRecords(path) {
  if (!nativeCache.has(path)) nativeCache.set(path, runNative(path));
  return nativeCache.get(path);
}

function runNative(path) {
  const run = spawnSync(cli, ['parse', '--jsonl', '--threads', '1', path], { maxBuffer: 1 << 30, encoding: 'utf8' });
  assert.equal(run.status, 0, `${cli} parse --jsonl ${path}: ${run.stderr}`);
  return run.stdout.split('\n').filter((line) => line.length > 0).map((line) => JSON.parse(line));
}

/** The module's kept records of the same bytes as the worker's "parse-buffer" gets them. */
async function wasmRecords(path, root) {
  let result;
  let bytesTotal;
  await engine.answerRequest(
    { type: 'parse-buffer', jobId: 1, buffer: readFileSync(path), name: basename(path), lastModified: mtimeMs(path), webkitRelativePath: relative(root, path) },
    engines,
    (reply) => {
      if (reply.type === 'error') throw new Error(`${path}: ${reply.message}`);
      if (reply.type === 'progress') bytesTotal = reply.bytesTotal;
      if (reply.type === 'done') result = reply;
    },
  );
  // The decoded length as the pages' own decoder gives it (byte-order mark dropped, U+FFFD for
  // what is not well formed).
  assert.equal(bytesTotal, new TextDecoder('utf-8').decode(readFileSync(path)).length, `${path}: bytesTotal`);
  const { totalParsed, kept, dropped, tlockOk, sdblBegin, sdblCommit, sdblOther, sqlFast, otherNoise } = result.noiseStats;
  assert.equal(totalParsed, kept + dropped, path);
  assert.equal(dropped, tlockOk + sdblBegin + sdblCommit + sdblOther + sqlFast + otherNoise, path);
  assert.equal(kept, result.events.length, path);
  return result.events.map((record) => {
    assert.ok(record.dateTime === null || record.dateTime instanceof Date, `${path}: dateTime ${record.dateTime}`);
    return { ...record, dateTime: record.dateTime === null ? null : record.dateTime.getTime() };
  });
}

async function compare(path, root) {
  const native = nativeRecords(path);
  const fromWasm = await wasmRecords(path, root);
  assert.equal(fromWasm.length, native.length, `${path}: record count`);
  for (let i = 0; i < native.length; i++) {
    assert.deepEqual(Object.keys(fromWasm[i]), Object.keys(native[i]), `${path}: fields of record ${i}`);
    assert.deepEqual(fromWasm[i], native[i], `${path}: record ${i}`);
  }
  return native.length;
}

const work = mkdtempSync(join(tmpdir(), 'varnel-wasm-native-'));
let failed = false;
try {
  // Edge cases written here: byte-order mark, invalid bytes, CR LF, no date in the name, orphan lines.
  const edge = join(work, 'edge');
  mkdirSync(edge);
  const record = '45:31.831006-1520,TLOCK,4,t:connectID=1,Usr=Иванов,WaitConnections=7,Context=\'Форма\n  Модуль : 12\'\n';
  const edgeFiles = {
    '25011512.log': Buffer.from(record),
    'bom/25011512.log': Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(record)]),
    'crlf/2025011512.log': Buffer.from(record.replace(/\n/g, '\r\n')),
    'invalid/25011512.log': Buffer.concat([Buffer.from('00:01.000000-1,CALL,1,Usr='), Buffer.from([0xff, 0xc3, 0x28, 0xe2, 0x82, 0xf0, 0x9f, 0x98, 0x80, 0xed, 0xa0, 0x80]), Buffer.from('\n')]),
    'orphan/journal.log': Buffer.from('  continued text\n\nContext=x\n' + record + '00:02.000000-2000000,DBMSSQL,5,Sql="SELECT ""a"",\n1",Dur=1,5\n'),
    'empty/25011512.log': Buffer.alloc(0),
    'astral/25011512.log': Buffer.from('00:01.000000-1,CALL,1,Usr=Ёж 😀 €\n'),
    'overlong/25011512.log': Buffer.concat([Buffer.from('00:01.000000-1,CALL,1,Usr=a'), Buffer.from([0xe0, 0x80, 0x80, 0xc0, 0xaf, 0xf4, 0x90, 0x80, 0x80, 0xf8, 0x41])]),
    'truncated/25011512.log': Buffer.concat([Buffer.from('00:01.000000-1,CALL,1,Usr=Ёж'), Buffer.from([0xf0, 0x9f, 0x98])]),
    'bom-only/25011512.log': Buffer.from([0xef, 0xbb, 0xbf]),
    'exception/25011512.log': Buffer.from("00:03.000000-0,EXCP,3,Exception=e1,Descr='Ошибка\n  ВЗАИМОБЛОКИРОВКА 2025-01-15T10:00:01,123\n',Context='Кнопка'\n"),
  };
  for (const [name, bytes] of Object.entries(edgeFiles)) {
    mkdirSync(join(edge, name, '..'), { recursive: true });
    writeFileSync(join(edge, name), bytes);
  }
  const inputs = [{ label: 'edge cases', root: edge }];

  // Generated journals: LF, and CR LF with a byte-order mark.
  for (const [label, extra] of [['generated', []], ['generated crlf+bom', ['--crlf', '--bom']]]) {
    const dir = join(work, label.replace(/\W+/g, '-'));
    const run = spawnSync(cli, ['generate', '--out', dir, '--seed', '7', '--size', '8M', ...extra], { encoding: 'utf8' });
    assert.equal(run.status, 0, `generate: ${run.stderr}`);
    inputs.push({ label, root: dir });
  }
  const sample = process.env.VARNEL_SAMPLE_DIR ?? join(repoRoot, 'samples/sample-journal');
  if (existsSync(sample)) inputs.push({ label: 'sample journal', root: sample });
  const realdata = process.env.VARNEL_REALDATA_DIR ?? join(repoRoot, '../shared/realdata');
  if (existsSync(realdata)) inputs.push({ label: 'real samples', root: realdata });
  else console.log('wasm-native: real samples absent, skipped');

  // How the module is set up: piece size (0 = its default) and the records' form.
  const setups = [
    { label: 'default pieces, columns', pieceBytes: 0, format: 'columns' },
    { label: 'a piece per record, columns', pieceBytes: 1, format: 'columns' },
    { label: 'pieces of 4 KiB, JSON', pieceBytes: 4096, format: 'json' },
  ];
  for (const setup of setups) {
    const instance = await engines.acquire();
    instance.setPieceBytes(setup.pieceBytes);
    instance.setRecordFormat(setup.format);
    for (const { label, root } of inputs) {
      const files = logFilesBelow(root);
      assert.ok(files.length > 0, `${label}: no .log files in ${root}`);
      let records = 0;
      for (const path of files) records += await compare(path, root);
      assert.equal(await engines.acquire(), instance, `${setup.label}: the instance was replaced`);
      console.log(`wasm-native: ${setup.label}: ${label}: ${files.length} files, ${records} records equal`);
    }
    instance.setPieceBytes(0);
    instance.setRecordFormat('columns');
  }

  // A trap inside the module fails that request only: the next one gets a fresh instance.
  const before = await engines.acquire();
  assert.throws(() => before.exports.vl_prepare(16, 0xf0000000, 1), WebAssembly.RuntimeError);
  engines.settle(true);
  const after = await engines.acquire();
  assert.notEqual(after, before);
  assert.deepEqual(await wasmRecords(join(edge, '25011512.log'), edge), nativeRecords(join(edge, '25011512.log')));
} catch (error) {
  failed = true;
  console.error(error);
} finally {
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
