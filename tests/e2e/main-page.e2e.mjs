// The main page in Chromium against `varnel-cli serve`: start-up, folder dialog, parse runs,
// date range, filter panel and badge, table limit, SQL window, journal text shown as text.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser } from './helpers/browser.mjs';
import { cliPath, startServe } from './helpers/serve.mjs';
import { createSuite } from './helpers/suite.mjs';

const sampleDir = process.env.VARNEL_SAMPLE_DIR || join(process.cwd(), 'samples', 'sample-journal');
const realDir = process.env.VARNEL_REALDATA_DIR || '/work/shared/realdata';
const work = mkdtempSync(join(tmpdir(), 'varnel-main-page-'));
const suite = createSuite('main-page');

// Records every text fileStatus shows, and when the folder dialog first appears.
function recordStatusTexts() {
  window.__statusTexts = [];
  window.__folderDialogAt = null;
  document.addEventListener('DOMContentLoaded', () => {
    const status = document.getElementById('fileStatus');
    // every message set, even one replaced before the observer ran
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) window.__statusTexts.push(node.textContent);
        if (record.type === 'characterData') window.__statusTexts.push(record.target.textContent);
      }
    }).observe(status, {
      childList: true,
      characterData: true,
      subtree: true,
    });
    new MutationObserver(() => {
      if (window.__folderDialogAt === null && document.querySelector('.folder-modal')) window.__folderDialogAt = performance.now();
    }).observe(document.body, { childList: true });
  });
}

const rowCount = (page) => page.locator('#eventsTableBody tr').count();
const statusText = (page, id) => page.locator(`#${id}`).textContent();

async function waitParsed(page) {
  await page.waitForFunction(
    () => /^(Файлы обработаны|Ошибка разбора)/.test(document.getElementById('fileStatus')?.textContent ?? ''),
    null,
    { timeout: 180_000 },
  );
  const text = await statusText(page, 'fileStatus');
  const m = /^Файлы обработаны\. В таблице: ([\d\u00a0]+)\./.exec(text);
  assert.ok(m, `parse failed: ${text}`);
  return Number(m[1].replace(/\u00a0/g, ''));
}

/** Closes whatever dialog a failed step may have left open. */
async function closeDialogs(page) {
  for (let i = 0; i < 3 && (await page.locator('.sql-modal-overlay').count()) > 0; i++) await page.keyboard.press('Escape');
}

async function parseFolder(page, dir, { viaDialog = false } = {}) {
  await page.evaluate(() => (window.__statusTexts = []));
  await page.setInputFiles('#logFolderInput', dir);
  if (viaDialog) await page.click('#folderModalParseBtn');
  else await page.evaluate(() => document.getElementById('parseBtn').click());
  return waitParsed(page);
}

function cliEventCount(dir) {
  const out = execFileSync(cliPath(), ['parse', '--jsonl', dir], { maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  return out.split('\n').filter((line) => line.trim()).length;
}

const serve = await startServe();
const browser = await launchBrowser();
const page = await browser.newPage();
await page.addInitScript(recordStatusTexts);

try {
  await suite.step('first start opens the folder dialog about 300 ms after start-up', async () => {
    await page.goto(serve.url);
    await page.waitForSelector('.folder-modal', { timeout: 10_000 });
    const at = await page.evaluate(() => window.__folderDialogAt);
    assert.ok(at >= 300, `dialog at ${at} ms after navigation start`);
    assert.equal(await page.locator('.sql-modal-overlay').count(), 1);
    assert.equal(await page.locator('.folder-modal .sql-modal-title').textContent(), 'Папка с файлами техжурнала');
    assert.equal(await page.title(), 'Варнель');
  });

  await suite.step('the folder dialog parses the sample journal and mirrors the progress', async () => {
    const expected = cliEventCount(sampleDir);
    const count = await parseFolder(page, sampleDir, { viaDialog: true });
    const mirrored = await page.locator('#folderModalStatus span.ok').textContent();
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.folder-modal').count(), 0);
    assert.equal(count, expected);
    const texts = (await page.evaluate(() => window.__statusTexts)).filter(Boolean);
    assert.equal(texts[0], 'Чтение и разбор файлов…');
    assert.ok(texts.some((t) => /^(Чтение|Разбор): /.test(t)), `no progress text in ${JSON.stringify(texts)}`);
    assert.equal(await page.locator('#fileStatus span.ok').textContent(), mirrored);
    assert.match(await page.locator('#fileStatus .status-hint').textContent(), /^Отброшено как шум: /);
  });

  await suite.step('the table caps at 2000 rows, newest first, with the information text', async () => {
    const total = cliEventCount(sampleDir);
    assert.ok(total > 2000, `sample has only ${total} events`);
    assert.equal(await rowCount(page), 2000);
    assert.equal(
      await page.locator('#tableStatus span.info').textContent(),
      `Показано 2000 из ${total} событий (лимит таблицы). Сузьте фильтры по дате/типу — дашборд и чат видят полный набор.`,
    );
    const dates = await page.$$eval('#eventsTableBody tr td:first-child', (cells) =>
      cells.slice(0, 50).map((c) => Array.from(c.children, (d) => d.textContent).slice(0, 2).join(' ')),
    );
    assert.deepEqual([...dates].sort().reverse(), dates);
  });

  await suite.step('parsing twice leaves the records of one run', async () => {
    const first = await statusText(page, 'fileStatus');
    const count = await parseFolder(page, sampleDir);
    assert.equal(await statusText(page, 'fileStatus'), first);
    assert.equal(count, cliEventCount(sampleDir));
    // two runs at once: the store still ends with one run's records
    await page.evaluate(() => {
      window.__statusTexts = [];
      document.getElementById('parseBtn').click();
      document.getElementById('parseBtn').click();
    });
    assert.equal(await waitParsed(page), count);
    await page.waitForTimeout(500);
    assert.equal(await statusText(page, 'fileStatus'), first);
  });

  await suite.step('the filter panel narrows the table and the badge shows the summary', async () => {
    await closeDialogs(page);
    await page.click('#toggleLeftBarBtn');
    assert.equal(await page.getAttribute('#toggleLeftBarBtn', 'aria-expanded'), 'true');
    await page.selectOption('#eventTypeFilter', ['TTIMEOUT']);
    await page.check('#lockOnlyFilter');
    await page.click('#applyFiltersBtn');
    const names = await page.$$eval('#eventsTableBody tr', (rows) => rows.map((r) => r.dataset.eventName));
    assert.ok(names.length > 0 && names.length < 2000, `rows: ${names.length}`);
    assert.deepEqual(new Set(names), new Set(['TTIMEOUT']));
    assert.equal(await page.locator('#tableStatus span.ok').textContent(), `Показано событий: ${names.length}.`);
    const badge = await page.locator('#filterActiveBadge').textContent();
    assert.match(badge, /^Фильтр: дата \d{4}-\d{2}-\d{2}–\d{4}-\d{2}-\d{2} · типы: TTIMEOUT · только блокировки$/);
  });

  await suite.step('"Сбросить" keeps the threshold field and clears the rest', async () => {
    await page.fill('#slowSqlThreshold', '5');
    await page.click('#resetFiltersBtn');
    assert.equal(await page.inputValue('#slowSqlThreshold'), '5');
    assert.equal(await page.inputValue('#dateFrom'), '');
    assert.equal(await page.isChecked('#lockOnlyFilter'), false);
    assert.equal(await page.locator('#filterActiveBadge').isHidden(), true);
    assert.equal(await rowCount(page), 2000);
    await page.click('#toggleLeftBarBtn');
    assert.equal(await page.getAttribute('#leftBar', 'class'), 'left-bar left-bar--collapsed');
    assert.equal(await page.getAttribute('#toggleLeftBarBtn', 'aria-expanded'), 'false');
  });

  await suite.step('the SQL window opens once and closes on Escape', async () => {
    await closeDialogs(page);
    const buttons = page.locator('#eventsTableBody .sql-open-btn');
    assert.ok((await buttons.count()) > 1);
    await buttons.first().click();
    await page.evaluate(() => document.querySelectorAll('#eventsTableBody .sql-open-btn')[1].click());
    assert.equal(await page.locator('.sql-modal-overlay').count(), 1);
    assert.equal(await page.locator('.sql-modal-title').textContent(), 'SQL-запрос');
    assert.ok((await page.locator('.sql-text').textContent()).length > 0);
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.sql-modal-overlay').count(), 0);
    await buttons.nth(1).click();
    assert.equal(await page.locator('.sql-modal-overlay').count(), 1);
    await page.locator('.sql-modal-overlay').click({ position: { x: 5, y: 5 } });
    assert.equal(await page.locator('.sql-modal-overlay').count(), 0);
  });

  await suite.step('the date fields follow the records of a generated journal across midnight', async () => {
    await closeDialogs(page);
    const dir = join(work, 'generated');
    execFileSync(cliPath(), ['generate', '--out', dir, '--seed', '7', '--size', '1M', '--processes', '1', '--hours', '3', '--start', '2025-01-15T23'], { stdio: 'ignore' });
    const count = await parseFolder(page, dir);
    assert.equal(count, cliEventCount(dir));
    assert.equal(await page.inputValue('#dateFrom'), '2025-01-15');
    assert.equal(await page.inputValue('#dateTo'), '2025-01-16');
  });

  await suite.step('journal text with markup is shown as text', async () => {
    await closeDialogs(page);
    const dir = join(work, 'markup', 'rphost_1');
    mkdirSync(dir, { recursive: true });
    const hostile = '<img src=x onerror="window.__pwned=1"><b>жирный</b>';
    writeFileSync(
      join(dir, '25011512.log'),
      `00:01.000000-0,EXCP,1,Usr=<b>Вася</b>,Exception=E1,Descr='${hostile}',Context='<script>window.__pwned=2</script>'\n` +
        `00:02.000000-2000000,DBMSSQL,3,Usr=u,Sql='SELECT "<img src=y onerror=window.__pwned=3>"',Dur=2\n`,
    );
    const count = await parseFolder(page, join(work, 'markup'));
    assert.equal(count, 2);
    assert.equal(await page.locator('#eventsTableBody img, #eventsTableBody b, #eventsTableBody script').count(), 0);
    const text = await page.locator('#eventsTableBody').textContent();
    assert.ok(text.includes('Пользователь: <b>Вася</b>'), text);
    assert.ok(text.includes('<script>window.__pwned=2</script>'), text);
    assert.ok(text.includes(hostile), text);
    await page.locator('#eventsTableBody .sql-open-btn').click();
    assert.equal(await page.locator('.sql-modal img').count(), 0);
    assert.match(await page.locator('.sql-text').textContent(), /<img src=y/);
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
  });

  if (existsSync(realDir) && readdirSync(realDir).some((n) => n.startsWith('sample-'))) {
    await suite.step('the real samples parse with the same counts as the command line', async () => {
      for (const name of readdirSync(realDir).filter((n) => n.startsWith('sample-')).sort()) {
        const dir = join(realDir, name);
        assert.equal(await parseFolder(page, dir), cliEventCount(dir), name);
      }
    });
  } else {
    suite.skip('real samples', `${realDir} not present`);
  }

  await suite.step('no script errors on the page', async () => {
    const errors = page.varnelErrors.filter((e) => !/favicon|Failed to load resource/.test(e));
    assert.deepEqual(errors, []);
  });
} finally {
  await browser.close();
  await serve.stop();
  rmSync(work, { recursive: true, force: true });
}
suite.finish();
