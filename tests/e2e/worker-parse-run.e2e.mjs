// parseLogFiles in Chromium: the page's parse run over File objects with real workers and the real
// engine module: order of the files kept with several workers, counters summed, progress reports,
// the fallback to the page when no worker can start (the same records, field by field), and the
// failure of one file.
import assert from 'node:assert/strict';
import { launchChromium } from '../../bench/wasm/lib/browser.mjs';
import { buildParseRunPage } from '../../bench/wasm/lib/bundle.mjs';
import { journalText } from '../../bench/wasm/lib/generate.mjs';
import { serveDir } from '../../bench/wasm/lib/serve.mjs';

const COUNTERS = ['totalParsed', 'kept', 'dropped', 'tlockOk', 'sdblBegin', 'sdblCommit', 'sdblOther', 'sqlFast', 'otherNoise'];

// Sizes that differ, so that the files do not finish in their order; one upper-case extension,
// one file that is not a journal.
const FILES = [
  { path: 'rphost_1/25011510.log', text: journalText(1, 900_000) },
  { path: 'rphost_1/25011511.log', text: journalText(2, 40_000) },
  { path: 'rphost_1/logcfg.xml', text: '<config/>' },
  { path: 'rphost_2/25011510.LOG', text: journalText(3, 500_000) },
  { path: 'rphost_2/25011511.log', text: `\uFEFF${journalText(4, 10_000)}` },
  { path: 'rphost_2/25011512.log', text: '' },
  { path: 'rmngr_3/25011510.log', text: journalText(5, 300_000) },
];

const dist = await buildParseRunPage();
const server = await serveDir(dist);
const browser = await launchChromium();
let failed = false;
try {
  const page = await browser.context.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') console.log(`page: ${message.text()}`);
  });
  await page.goto(`${server.url}/index.html`);
  await page.waitForFunction(() => window.varnel);
  await page.evaluate((files) => {
    const RealWorker = window.Worker;
    window.harness = {
      RealWorker,
      files: () =>
        files.map(({ path, text }, index) => {
          const file = new File([text], path.split('/').pop(), { lastModified: 1736935200000 + index });
          Object.defineProperty(file, 'webkitRelativePath', { value: path });
          return file;
        }),
      // Runs parseLogFiles and answers its result, its reports and what happened to the workers.
      async run(files, cores) {
        Object.defineProperty(navigator, 'hardwareConcurrency', { value: cores, configurable: true });
        const workers = { created: 0, terminated: 0 };
        const Current = window.Worker;
        if (Current === RealWorker) {
          window.Worker = class extends RealWorker {
            constructor(...args) {
              super(...args);
              workers.created++;
            }
            terminate() {
              workers.terminated++;
              super.terminate();
            }
          };
        }
        const reports = [];
        try {
          const events = await window.varnel.parseLogFiles(files, { onProgress: (report) => reports.push(report) });
          return {
            // Every field: the workers hand the records over as columns, the page's own parse
            // builds them directly, and both must give the same objects.
            events: events.map((record) => ({ ...record, dateTime: record.dateTime === null ? null : record.dateTime instanceof Date ? record.dateTime.getTime() : `not a Date: ${String(record.dateTime)}` })),
            noiseStats: events.noiseStats,
            reports,
            workers,
          };
        } catch (error) {
          return { error: error.message, isError: error instanceof Error, reports, workers };
        } finally {
          window.Worker = Current;
        }
      },
    };
  }, FILES);

  const journals = FILES.filter((file) => /\.log$/i.test(file.path));

  // Each journal file alone, for the expected records and counters.
  const single = [];
  for (let i = 0; i < FILES.length; i++) {
    if (!/\.log$/i.test(FILES[i].path)) continue;
    single.push(await page.evaluate((index) => window.harness.run([window.harness.files()[index]], 1), i));
  }
  const expectedEvents = single.flatMap((run) => run.events);
  const expectedStats = Object.fromEntries(COUNTERS.map((name) => [name, single.reduce((sum, run) => sum + run.noiseStats[name], 0)]));
  assert.ok(expectedEvents.length > 1000, `records: ${expectedEvents.length}`);
  assert.equal(single[4].events.length, 0);
  assert.equal(expectedStats.totalParsed, expectedStats.kept + expectedStats.dropped);

  const runs = [
    { what: 'four workers', setup: null, cores: 4, viaWorker: true, workers: 4 },
    { what: 'one worker', setup: null, cores: 1, viaWorker: true, workers: 1 },
    { what: 'more cores than files', setup: null, cores: 16, viaWorker: true, workers: journals.length },
    {
      what: 'Worker construction throws',
      setup: () => {
        window.Worker = function Worker() {
          throw new Error('workers are blocked');
        };
      },
      cores: 4,
      viaWorker: false,
      workers: 0,
    },
    {
      what: 'worker script fails to load',
      setup: () => {
        const RealWorker = window.harness.RealWorker;
        window.Worker = class extends RealWorker {
          constructor(_url, options) {
            super('/assets/no-such-worker.js', options);
          }
        };
      },
      cores: 2,
      viaWorker: false,
      workers: 0,
    },
  ];
  for (const entry of runs) {
    if (entry.setup) await page.evaluate(entry.setup);
    const run = await page.evaluate((cores) => window.harness.run(window.harness.files(), cores), entry.cores);
    await page.evaluate(() => {
      window.Worker = window.harness.RealWorker;
    });
    assert.equal(run.error, undefined, `${entry.what}: ${run.error}`);
    assert.deepEqual(run.events, expectedEvents, `${entry.what}: records in the files' order`);
    assert.deepEqual(run.noiseStats, expectedStats, `${entry.what}: counters summed`);
    if (entry.setup === null) assert.deepEqual(run.workers, { created: entry.workers, terminated: entry.workers }, entry.what);

    // Per file: "read", then "parse" with the decoded length, then "file-done". A file that was
    // being read for a worker that then failed to start is read again for the page.
    const count = journals.length;
    assert.ok(run.reports.every((report) => report.fileCount === count), entry.what);
    const reports = run.reports.filter((report) => report.viaWorker === entry.viaWorker);
    assert.ok(run.reports.every((report) => report.viaWorker === entry.viaWorker || (entry.what === 'worker script fails to load' && report.phase === 'read')), `${entry.what}: viaWorker`);
    for (let index = 1; index <= count; index++) {
      const own = reports.filter((report) => report.fileIndex === index);
      const journal = journals[index - 1];
      const name = journal.path.split('/').pop();
      assert.deepEqual(own.map((report) => report.phase), ['read', 'parse', 'file-done'], `${entry.what}: file ${index}`);
      assert.ok(own.every((report) => report.fileName === name), `${entry.what}: file ${index} name`);
      const decoded = journal.text.startsWith('\uFEFF') ? journal.text.length - 1 : journal.text.length;
      assert.deepEqual([own[1].bytesTotal, own[1].bytesDone], [decoded, 0], `${entry.what}: file ${index} parse report`);
      assert.deepEqual([own[2].bytesTotal, own[2].bytesDone], [decoded, decoded], `${entry.what}: file ${index} done report`);
    }
    const done = run.reports.filter((report) => report.phase === 'file-done');
    assert.equal(done.at(-1).eventsSoFar, expectedEvents.length, `${entry.what}: eventsSoFar at the end`);
    for (let i = 1; i < reports.length; i++) {
      assert.ok(reports[i].eventsSoFar >= reports[i - 1].eventsSoFar, `${entry.what}: eventsSoFar grows`);
    }
    console.log(`worker-parse-run: ${entry.what}: ${run.events.length} records, ${run.reports.length} reports`);
  }

  // Nothing to parse: no journal among the files.
  const none = await page.evaluate(() => window.harness.run(window.harness.files().filter((file) => !/\.log$/i.test(file.name)), 4));
  assert.deepEqual(none.events, []);
  assert.deepEqual(none.noiseStats, Object.fromEntries(COUNTERS.map((name) => [name, 0])));
  assert.deepEqual(none.workers, { created: 0, terminated: 0 });
  assert.deepEqual(none.reports, []);

  // Failures reject the run with a message that names the file; the workers end.
  const failures = [
    {
      what: 'a file that cannot be read',
      make: () => {
        const files = window.harness.files();
        const bad = { name: 'broken.log', size: 10, lastModified: 0, webkitRelativePath: 'rphost_9/broken.log', arrayBuffer: () => Promise.reject(new Error('The file could not be read')) };
        return [files[0], bad, files[1]];
      },
      message: 'rphost_9/broken.log: не удалось прочитать файл (The file could not be read)',
    },
    {
      what: 'a worker answers "error"',
      make: () => {
        window.Worker = class {
          constructor() {
            this.listeners = {};
          }
          addEventListener(type, listener) {
            this.listeners[type] = listener;
          }
          postMessage(request) {
            setTimeout(() => {
              this.listeners.message({ data: { type: 'progress', jobId: request.jobId, phase: 'parse', fileName: request.name, bytesTotal: 5, bytesDone: 0 } });
              this.listeners.message({ data: { type: 'error', jobId: request.jobId, message: 'memory access out of bounds' } });
            });
          }
          terminate() {}
        };
        return window.harness.files().slice(0, 1);
      },
      message: 'rphost_1/25011510.log: memory access out of bounds',
    },
  ];
  for (const entry of failures) {
    const run = await page.evaluate(async (make) => {
      const files = (0, eval)(`(${make})`)();
      return window.harness.run(files, 2);
    }, entry.make.toString());
    await page.evaluate(() => {
      window.Worker = window.harness.RealWorker;
    });
    assert.equal(run.isError, true, `${entry.what}: rejected with an Error`);
    assert.equal(run.error, entry.message, entry.what);
    assert.deepEqual(run.workers.created, run.workers.terminated, `${entry.what}: workers ended`);
  }
  console.log('worker-parse-run: failures reject with the file named');
} catch (error) {
  failed = true;
  console.error(error);
} finally {
  await browser.close();
  await server.close();
}
process.exit(failed ? 1 : 0);
