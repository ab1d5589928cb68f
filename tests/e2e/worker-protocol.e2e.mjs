// The parse worker of the built pages, driven in Chromium: the real worker asset and the real
// engine module, served from 127.0.0.1 as the host serves them.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchChromium } from '../../bench/wasm/lib/browser.mjs';
import { journalText } from '../../bench/wasm/lib/generate.mjs';
import { pagesDir } from '../../bench/wasm/lib/paths.mjs';
import { serveDir } from '../../bench/wasm/lib/serve.mjs';

const pages = pagesDir();
if (!pages) {
  console.error('worker-protocol: the built pages are missing (VARNEL_PAGES_DIR)');
  process.exit(1);
}
const assets = readdirSync(join(pages, 'assets'));
const workerAsset = assets.find((name) => /^parse-log-worker-[0-9a-z]{8}\.js$/.test(name));
const wasmAsset = assets.find((name) => /^varnel-engine-[0-9a-z]{8}\.wasm$/.test(name));
assert.ok(workerAsset, `no parse-log-worker-<hash>.js among ${assets.join(', ')}`);
assert.ok(wasmAsset, `no varnel-engine-<hash>.wasm among ${assets.join(', ')}`);

// A small journal: a granted lock (dropped), a fast query (dropped), an exception and a lock wait.
const SMALL = [
  '45:31.831006-1520,TLOCK,4,t:connectID=12,Regions=InfoRg1.DIMS,Locks=\'InfoRg1.DIMS Exclusive\',WaitConnections=',
  '45:32.000001-400,DBMSSQL,5,t:connectID=12,Sql="SELECT 1",Rows=1',
  '45:33.000002-0,EXCP,3,t:connectID=12,Exception=DataBaseException,Descr=\'Ошибка\n  deadlock 1205\'',
  '45:34.500000-2500000,TLOCK,4,t:connectID=13,Usr=Иванов,Regions=InfoRg1.DIMS,Locks=\'InfoRg1.DIMS Shared\',WaitConnections=12',
  '',
].join('\r\n');

const server = await serveDir(pages, {
  '/__worker-test.html': ['text/html; charset=utf-8', '<!doctype html><meta charset="utf-8"><title>worker test</title>'],
});
const browser = await launchChromium();
let failed = false;
try {
  const page = await browser.context.newPage();
  await page.goto(`${server.url}/__worker-test.html`);
  await page.evaluate((asset) => {
    const worker = new Worker(`/assets/${asset}`, { type: 'module' });
    const log = [];
    const waiters = [];
    worker.addEventListener('message', (event) => {
      const reply = event.data;
      const summary = { ...reply };
      if (reply.type === 'done') {
        summary.events = reply.events.map((record) => ({ ...record, dateTime: record.dateTime === null ? null : record.dateTime instanceof Date ? `Date:${record.dateTime.toISOString()}` : `not a Date: ${String(record.dateTime)}` }));
      }
      log.push(summary);
      for (const waiter of waiters.splice(0)) waiter();
    });
    const settled = (jobId) => log.some((reply) => JSON.stringify(reply.jobId) === JSON.stringify(jobId) && (reply.type === 'done' || reply.type === 'error'));
    window.protocol = {
      log,
      send(request, transfer = []) {
        worker.postMessage(request, transfer);
      },
      async until(jobId) {
        while (!settled(jobId)) await new Promise((resolve) => waiters.push(resolve));
        return log.filter((reply) => JSON.stringify(reply.jobId) === JSON.stringify(jobId));
      },
    };
  }, workerAsset);

  async function exchange(request, makeBuffer) {
    return page.evaluate(
      async ({ request, makeBuffer }) => {
        const message = { ...request };
        const transfer = [];
        if (makeBuffer) {
          message.buffer = new Uint8Array(makeBuffer).buffer;
          transfer.push(message.buffer);
        }
        window.protocol.send(message, transfer);
        return window.protocol.until(request.jobId);
      },
      { request, makeBuffer },
    );
  }

  const COUNTER_NAMES = ['totalParsed', 'kept', 'dropped', 'tlockOk', 'sdblBegin', 'sdblCommit', 'sdblOther', 'sqlFast', 'otherNoise'];
  const FIELD_NAMES = ['dateTime', 'dateStr', 'timeStr', 'eventId', 'eventName', 'eventType', 'level', 'user', 'computer', 'application', 'durationSec', 'durationMicros', 'sql', 'planSQLText', 'context', 'summary', 'aiPrompt', 'fullDate', 'connectId', 'waitConnections', 'regions', 'locks', 'deadlockIntersections', 'processName', 'sessionId', 'dbms', 'trans', 'rowsAffected', 'sdblFunc', 'isLockIncident', 'rawLog', 'fileName', 'parseIncomplete', 'parseErrors', 'parseRepairedByLlm'];
  const bytes = (text) => [...Buffer.from(text, 'utf8')];
  const BOM = [0xef, 0xbb, 0xbf];

  // A known request: progress (bytesTotal, bytesDone 0, fileName) then one done.
  const cases = [
    { what: 'parse-file, string jobId', request: { type: 'parse-file', jobId: 'job-α', text: SMALL, name: '25011512.log', lastModified: 1736942400000, webkitRelativePath: 'rphost_1/25011512.log' }, bytesTotal: SMALL.length, kept: 2, stats: { totalParsed: 4, kept: 2, dropped: 2, tlockOk: 1, sqlFast: 1 } },
    { what: 'parse-buffer, object jobId', request: { type: 'parse-buffer', jobId: { run: 7, file: [1, 2] }, name: '25011512.log' }, buffer: bytes(SMALL), bytesTotal: SMALL.length, kept: 2, stats: { totalParsed: 4, kept: 2, dropped: 2, tlockOk: 1, sqlFast: 1 } },
    { what: 'parse-buffer without buffer takes text', request: { type: 'parse-buffer', jobId: 3, text: SMALL, name: '25011512.log' }, bytesTotal: SMALL.length, kept: 2, stats: { totalParsed: 4, kept: 2, dropped: 2, tlockOk: 1, sqlFast: 1 } },
    { what: 'empty text', request: { type: 'parse-file', jobId: 4, text: '', name: 'empty.log' }, bytesTotal: 0, kept: 0, stats: {} },
    { what: 'blank lines only', request: { type: 'parse-buffer', jobId: 5, name: 'blank.log' }, buffer: bytes('\r\n  \n\t\n'), bytesTotal: 7, kept: 0, stats: {} },
    { what: 'buffer with a BOM: BOM not counted', request: { type: 'parse-buffer', jobId: 6, name: '25011512.log' }, buffer: [...BOM, ...bytes(SMALL)], bytesTotal: SMALL.length, kept: 2, stats: { totalParsed: 4, kept: 2, dropped: 2, tlockOk: 1, sqlFast: 1 } },
    { what: 'invalid bytes become U+FFFD', request: { type: 'parse-buffer', jobId: 7, name: 'bad.log' }, buffer: [...bytes('00:01.000000-1,CALL,1,Usr='), 0xff, 0xc3, ...bytes('x\n')], bytesTotal: '00:01.000000-1,CALL,1,Usr=\uFFFD\uFFFDx\n'.length, kept: 1, stats: { totalParsed: 1, kept: 1 } },
    { what: 'missing name', request: { type: 'parse-file', jobId: 8, text: '00:01.000000-1,CALL,1,Usr=A\n' }, bytesTotal: 28, kept: 1, stats: { totalParsed: 1, kept: 1 } },
    { what: 'a generated hour', request: { type: 'parse-file', jobId: 9, text: journalText(5, 200_000), name: '25011510.log' }, bytesTotal: journalText(5, 200_000).length, kept: null, stats: null },
  ];
  const results = {};
  for (const entry of cases) {
    const replies = await exchange(entry.request, entry.buffer);
    results[entry.what] = replies;
    assert.deepEqual(replies.map((reply) => reply.type), ['progress', 'done'], entry.what);
    const [progress, done] = replies;
    assert.deepEqual(progress, { type: 'progress', jobId: entry.request.jobId, phase: 'parse', fileName: entry.request.name, bytesTotal: entry.bytesTotal, bytesDone: 0 }, entry.what);
    assert.deepEqual(Object.keys(done).sort(), ['events', 'fileName', 'jobId', 'noiseStats', 'type'], entry.what);
    assert.deepEqual(done.jobId, entry.request.jobId, entry.what);
    assert.equal(done.fileName, entry.request.name, entry.what);
    assert.deepEqual(Object.keys(done.noiseStats), COUNTER_NAMES, entry.what);
    const stats = done.noiseStats;
    assert.equal(stats.totalParsed, stats.kept + stats.dropped, entry.what);
    assert.equal(stats.kept, done.events.length, entry.what);
    if (entry.stats) assert.deepEqual(stats, { ...Object.fromEntries(COUNTER_NAMES.map((name) => [name, 0])), ...entry.stats }, entry.what);
    if (entry.kept !== null) assert.equal(done.events.length, entry.kept, entry.what);
    for (const record of done.events) {
      assert.deepEqual(Object.keys(record), FIELD_NAMES, entry.what);
      assert.ok(record.dateTime === null || record.dateTime.startsWith('Date:'), `${entry.what}: dateTime ${record.dateTime}`);
      assert.equal(record.fileName, entry.request.name ?? 'log.log', entry.what);
    }
  }
  const small = results['parse-file, string jobId'][1].events;
  assert.deepEqual(small.map((record) => record.eventName), ['EXCP', 'TLOCK']);
  assert.equal(small[1].dateTime, 'Date:2025-01-15T12:45:34.500Z');
  assert.equal(small[1].waitConnections, '12');
  assert.equal(small[0].isLockIncident, true);
  assert.ok(results['a generated hour'][1].events.length > 100, 'the generated hour keeps records');
  // The same bytes with and without a byte-order mark give the same records.
  assert.deepEqual(results['buffer with a BOM: BOM not counted'][1].events, results['parse-buffer, object jobId'][1].events);
  assert.deepEqual(results['parse-buffer without buffer takes text'][1].events, results['parse-buffer, object jobId'][1].events);
  assert.equal(results['invalid bytes become U+FFFD'][1].events[0].user, '\uFFFD\uFFFDx');

  // A text (not bytes) keeps a leading U+FEFF: it counts and is not dropped.
  const bomText = await exchange({ type: 'parse-file', jobId: 'bom-text', text: `\uFEFF${SMALL}`, name: '25011512.log' });
  assert.equal(bomText[0].bytesTotal, SMALL.length + 1);
  assert.equal(bomText[1].type, 'done');

  // A name that gives no date and no lastModified: the records take today's UTC date.
  const today = new Date().toISOString().slice(0, 10);
  const undated = await exchange({ type: 'parse-file', jobId: 'undated', text: SMALL, name: 'journal.log' });
  assert.equal(undated[1].type, 'done');
  assert.ok(undated[1].events.length > 0);
  for (const record of undated[1].events) assert.equal(record.dateStr, today, JSON.stringify(record));

  // Any other type: one error and nothing else, the worker keeps answering.
  for (const type of ['stop', 'parse', undefined]) {
    const jobId = `unknown-${String(type)}`;
    const replies = await exchange({ type, jobId, text: SMALL });
    assert.deepEqual(replies, [{ type: 'error', jobId, message: `Unknown message type: ${String(type)}` }]);
  }

  // A trap inside the engine module: the same worker script, started through a wrapper that makes
  // the module read past its memory when it decodes bytes (the "parse-buffer" request). One error with the trap's
  // message, then the next request is answered by a fresh instance.
  const trapped = await page.evaluate(async (asset) => {
    const wrapper = `
      import '${location.origin}/assets/${asset}';
      let instances = 0;
      const instantiate = WebAssembly.instantiate;
      WebAssembly.instantiate = async (module, imports) => {
        const result = await instantiate(module, imports);
        const real = result.exports ?? result.instance.exports;
        instances++;
        const exports = { ...real, vl_prepare: (input, length, decode) => real.vl_prepare(input, decode ? 0xf0000000 : length, decode) };
        return { exports };
      };
      const post = self.postMessage.bind(self);
      self.postMessage = (reply, transfer) => post({ ...reply, instances }, transfer);
    `;
    const url = URL.createObjectURL(new Blob([wrapper], { type: 'text/javascript' }));
    const worker = new Worker(url, { type: 'module' });
    const replies = [];
    const text = '45:34.500000-2500000,TLOCK,4,t:connectID=13,WaitConnections=12\n';
    let wake = () => {};
    worker.addEventListener('message', (event) => {
      replies.push(event.data);
      wake();
    });
    worker.addEventListener('error', (event) => {
      replies.push({ type: 'worker-error', message: event.message });
      wake();
    });
    const settle = (jobId) =>
      new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no answer to ${jobId}: ${JSON.stringify(replies)}`)), 30000);
        wake = () => {
          if (replies.some((reply) => reply.type === 'worker-error' || (reply.jobId === jobId && reply.type !== 'progress'))) {
            clearTimeout(timer);
            resolve();
          }
        };
      });
    const requests = [
      { type: 'parse-file', jobId: 1, text, name: 'before.log' },
      { type: 'parse-buffer', jobId: 2, buffer: new TextEncoder().encode(text).buffer, name: 'trap.log' },
      { type: 'parse-file', jobId: 3, text, name: 'after.log' },
    ];
    for (const request of requests) {
      const answered = settle(request.jobId);
      worker.postMessage(request);
      await answered;
    }
    worker.terminate();
    return replies;
  }, workerAsset);
  const brief = trapped.map((reply) => `${reply.jobId}:${reply.type}:${reply.instances}`);
  assert.deepEqual(brief, ['1:progress:1', '1:done:1', '2:error:1', '3:progress:2', '3:done:2'], JSON.stringify(trapped));
  assert.match(trapped[2].message, /^(unreachable|memory access out of bounds)$/);
  assert.equal(trapped[4].events.length, 1);
  assert.equal(trapped[4].events[0].fileName, 'after.log');
  console.log(`worker-protocol: a trap in the module answered with "${trapped[2].message}"`);

  // Every reply of the run, in order: no request got more than its answer.
  const log = await page.evaluate(() => window.protocol.log.map((reply) => ({ type: reply.type, jobId: reply.jobId })));
  const perJob = new Map();
  for (const reply of log) {
    const key = JSON.stringify(reply.jobId);
    perJob.set(key, [...(perJob.get(key) ?? []), reply.type]);
  }
  for (const [jobId, types] of perJob) {
    assert.ok(['progress,done', 'progress,error', 'error'].includes(types.join(',')), `${jobId}: ${types}`);
  }
  console.log(`worker-protocol: ${perJob.size} requests answered by ${workerAsset} with ${wasmAsset}`);
} catch (error) {
  failed = true;
  console.error(error);
} finally {
  await browser.close();
  await server.close();
}
process.exit(failed ? 1 : 0);
