// The dashboard and the lock-incident table in Chromium against `varnel-cli serve`: incident
// cards and their presets, the collapsed table and its toggle across parses, the victim
// double-click, the cut region text, "В чат", and a selection without dates.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser } from './helpers/browser.mjs';
import { startServe } from './helpers/serve.mjs';
import { createSuite } from './helpers/suite.mjs';

const sampleDir = process.env.VARNEL_SAMPLE_DIR || join(process.cwd(), 'samples', 'sample-journal');
const shotDir = process.env.VARNEL_SCREENSHOT_DIR || '';
const work = mkdtempSync(join(tmpdir(), 'varnel-dashboard-'));
const suite = createSuite('dashboard');

const LONG_REGION = 'Q'.repeat(71);

/** One journal folder with one hourly file of the given records (mm:ss prefixes are added). */
function writeJournal(name, records, fileName = '25011510.log') {
  const dir = join(work, name, 'rphost_100');
  mkdirSync(dir, { recursive: true });
  const lines = records.map((body, i) => {
    const second = i % 60;
    const minute = Math.floor(i / 60);
    return `${String(minute).padStart(2, '0')}:${String(second).padStart(2, '0')}.000000-${body}`;
  });
  writeFileSync(join(dir, fileName), `${lines.join('\n')}\n`);
  return join(work, name);
}

// Ten background events and the incidents of the table: n timeouts of distinct victims.
function timeoutRecords(n) {
  const records = [];
  for (let i = 0; i < n; i++) {
    records.push(`20000000,TTIMEOUT,5,process=rphost,t:connectID=${500 + i},Usr=Жертва ${i},WaitConnections=${900 + i},Regions=InfoRg${i + 1}.DIMS`);
  }
  return records;
}

const mainJournal = writeJournal('main', [
  '1500000,CALL,1,process=rphost,t:connectID=101,Usr=Иванов,Context=Форма.Записать',
  '20000000,TTIMEOUT,5,process=rphost,t:connectID=101,Usr=Иванов,WaitConnections=201,Regions=InfoRg67265.DIMS,Locks=\'InfoRg67265.DIMS Exclusive Fld1=0\'',
  '2000000,CALL,1,process=rphost,t:connectID=201,Usr=Петров,Context=Обработка.Провести',
  `3000000,TLOCK,4,process=rphost,t:connectID=301,Usr=Сидоров,WaitConnections=101,Regions=${LONG_REGION}`,
  "2500000,TDEADLOCK,5,process=rphost,t:connectID=401,Usr=Орлов,DeadlockConnectionIntersections='401 402 Document78 Exclusive Fld2=1,402 401 Document78 Exclusive Fld2=1'",
  "4000000,TDEADLOCK,5,process=rphost,t:connectID=402,Usr=Кузнецов,DeadlockConnectionIntersections='402 401 Document78 Exclusive Fld2=1,401 402 Document78 Exclusive Fld2=1'",
  "4500000,DBMSSQL,4,process=rphost,t:connectID=501,Usr=Смирнов,Sql='SELECT 1 FROM T'",
  "1200000,DBMSSQL,4,process=rphost,t:connectID=502,Usr=Смирнов,Sql='SELECT 2 FROM T'",
  "0,EXCP,0,process=rphost,t:connectID=601,Usr=Орлов,Descr='Ошибка вида 1'",
]);
const elevenJournal = writeJournal('eleven', timeoutRecords(11));
const twentyFiveJournal = writeJournal('twenty-five', timeoutRecords(25));
// Text without a single record start: one record without date or time.
const undatedJournal = writeJournal('undated', [], 'journal.log');
writeFileSync(join(undatedJournal, 'rphost_100', 'journal.log'), 'строка без заголовка записи\nещё одна строка\n');

async function parseFolder(page, dir) {
  await page.setInputFiles('#logFolderInput', dir);
  await page.evaluate(() => {
    document.getElementById('fileStatus').textContent = '';
    document.getElementById('parseBtn').click();
  });
  await page.waitForFunction(() => /^(Файлы обработаны|Ошибка разбора)/.test(document.getElementById('fileStatus')?.textContent ?? ''), null, {
    timeout: 120_000,
  });
  const text = await page.locator('#fileStatus').textContent();
  assert.match(text, /^Файлы обработаны/, text);
  // The dashboard redraw awaits the region texts; wait until the table holds rows again.
  await page.waitForFunction(() => document.querySelectorAll('#lockIncidentsTableBody tr').length > 0);
}

async function openFilterPanel(page) {
  if (await page.locator('#leftBar.left-bar--collapsed').count()) await page.click('#toggleLeftBarBtn');
}

const incidentRows = (page) => page.locator('#lockIncidentsTableBody tr');
const eventRows = (page) => page.locator('#eventsTableBody tr');
const text = (page, selector) => page.locator(selector).textContent();

async function shot(page, name) {
  if (!shotDir) return;
  mkdirSync(shotDir, { recursive: true });
  await page.screenshot({ path: join(shotDir, `${name}.png`), fullPage: true });
}

const serve = await startServe();
const browser = await launchBrowser({ viewport: { width: 1600, height: 1000 } });
const page = await browser.newPage();

try {
  await page.goto(serve.url);
  await page.waitForSelector('#dashCardTtimeout', { state: 'attached' });
  await page.waitForTimeout(400);
  await page.keyboard.press('Escape');

  await suite.step('before the first drawing every card reads 0 and the slow-SQL line reads "≥ 3 с"', async () => {
    for (const id of ['dashValTtimeout', 'dashValTdeadlock', 'dashValTlockWait', 'dashValExcp', 'dashValSlowSql', 'dashValMaxDuration']) {
      assert.equal(await text(page, `#${id}`), '0', id);
    }
    assert.equal(await text(page, '#dashExtraSlowSql'), '≥ 3 с');
  });

  await suite.step('the cards count the parsed journal', async () => {
    await parseFolder(page, mainJournal);
    const values = {};
    for (const id of ['dashValTtimeout', 'dashValTdeadlock', 'dashValTlockWait', 'dashValExcp', 'dashValSlowSql', 'dashValMaxDuration', 'dashExtraMaxDuration', 'statTotalEvents']) {
      values[id] = await text(page, `#${id}`);
    }
    assert.deepEqual(values, {
      dashValTtimeout: '1',
      dashValTdeadlock: '2',
      dashValTlockWait: '1',
      dashValExcp: '1',
      dashValSlowSql: '1',
      dashValMaxDuration: '20.000 с',
      dashExtraMaxDuration: 'событие: TTIMEOUT',
      statTotalEvents: '9',
    });
    assert.equal(await incidentRows(page).count(), 4);
    await shot(page, 'dashboard-fixture');
  });

  await suite.step('a card click applies its preset with the panel fields and clears the event-name choice', async () => {
    await openFilterPanel(page);
    const dateFrom = await page.inputValue('#dateFrom');
    assert.match(dateFrom, /^\d{4}-\d{2}-\d{2}$/);
    await page.selectOption('#eventTypeFilter', ['DBMSSQL']);
    await page.fill('#minDurationFilter', '2');
    await page.click('#dashCardTdeadlock');
    await page.waitForFunction(() => document.getElementById('dashValTdeadlock')?.textContent === '2' && document.querySelectorAll('#eventsTableBody tr').length === 2);
    assert.deepEqual(await page.$$eval('#eventTypeFilter option:checked', (o) => o.map((x) => x.value)), []);
    assert.equal(await page.inputValue('#dateFrom'), dateFrom);
    assert.equal(await page.inputValue('#minDurationFilter'), '2');
    const rowTexts = await eventRows(page).allTextContents();
    assert.ok(rowTexts.every((t) => t.includes('TDEADLOCK')), rowTexts.join('\n'));
    // Only the deadlock of 4 s passes the minimum duration of the panel.
    assert.equal(await text(page, '#dashValTdeadlock'), '2');
  });

  await suite.step('Enter on a focused card applies its preset too', async () => {
    await page.fill('#minDurationFilter', '');
    await page.focus('#dashCardExcp');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('dashValTdeadlock')?.textContent === '0');
    const rows = await eventRows(page).allTextContents();
    assert.equal(rows.length, 1, rows.join('\n'));
    assert.ok(rows[0].includes('Исключение'), rows[0]);
    await page.click('#resetFiltersBtn');
  });

  await suite.step('a double-click narrows to the victim connection and keeps the panel dates', async () => {
    await parseFolder(page, mainJournal);
    const dateFrom = await page.inputValue('#dateFrom');
    const dateTo = await page.inputValue('#dateTo');
    const row = page.locator('#lockIncidentsTableBody tr[data-victim-connect-id="101"]');
    await row.locator('td').nth(1).dblclick();
    await page.waitForFunction(() => document.querySelectorAll('#eventsTableBody tr').length === 3);
    assert.equal(await page.inputValue('#connectIdFilter'), '101');
    assert.equal(await page.inputValue('#dateFrom'), dateFrom);
    assert.equal(await page.inputValue('#dateTo'), dateTo);
    const rows = await eventRows(page).allTextContents();
    assert.ok(rows.some((t) => t.includes('TLOCK')), 'the wait of connection 301 for 101 is in the selection');
    await page.click('#resetFiltersBtn');
  });

  await suite.step('a region text of 71 characters shows 67 and "…" with the whole text in the tooltip', async () => {
    await page.click('#resetFiltersBtn');
    const cell = page.locator('#lockIncidentsTableBody tr', { hasText: 'TLOCK_WAIT' }).locator('td').nth(4);
    assert.equal(await cell.textContent(), `${LONG_REGION.slice(0, 67)}…`);
    assert.equal(await cell.getAttribute('title'), LONG_REGION);
  });

  await suite.step('"В чат" replaces the text of the chat input', async () => {
    await page.fill('#chatInput', 'старый черновик вопроса');
    await page.locator('#lockIncidentsTableBody tr[data-victim-connect-id="101"] button', { hasText: 'В чат' }).click();
    const value = await page.inputValue('#chatInput');
    assert.ok(!value.includes('старый черновик'), value);
    assert.equal(value.split('\n')[0], 'Расследуй инцидент блокировки (TTIMEOUT):');
    assert.ok(value.includes('Жертва connectID: 101 (Иванов)'), value);
    assert.ok(value.includes('Виновник connectID: 201 (Петров)'), value);
    assert.ok(value.includes('Regions: Регистр сведений InfoRg67265 (измерения)'), value);
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'chatInput');
  });

  await suite.step('11 incidents collapse to 10; expanded state survives a new parse', async () => {
    await parseFolder(page, elevenJournal);
    assert.equal(await incidentRows(page).count(), 10);
    assert.equal(await text(page, '#lockIncidentsToggleBtn'), 'Показать все (11)');
    await page.click('#lockIncidentsToggleBtn');
    assert.equal(await incidentRows(page).count(), 11);
    assert.equal(await text(page, '#lockIncidentsToggleBtn'), 'Свернуть');
    await parseFolder(page, twentyFiveJournal);
    await page.waitForFunction(() => document.querySelectorAll('#lockIncidentsTableBody tr').length === 25);
    assert.equal(await text(page, '#lockIncidentsToggleBtn'), 'Свернуть');
    await page.click('#lockIncidentsToggleBtn');
    assert.equal(await incidentRows(page).count(), 10);
  });

  await suite.step('a selection without dates shows the chart error text and the timeline empty note', async () => {
    await parseFolder(page, undatedJournal);
    await page.waitForFunction(() => !document.getElementById('lockTimelineEmpty')?.hidden);
    assert.equal(await text(page, '#statTotalEvents'), '1');
    assert.equal(await text(page, '#statConcurrentUsersMax'), '0');
    assert.equal(await text(page, '#statConcurrentUsersExtra'), '');
    assert.equal(
      (await text(page, 'section:has(#statsChart) .chart-legend')).trim(),
      'Нет данных для графика. У событий нет распознанной даты/времени (проверьте поля fullDate, dateTime, dateStr+timeStr в логах).',
    );
    assert.equal(await page.locator('#statsChart').isVisible(), false);
    assert.equal(await page.locator('#lockTimelineEmpty').textContent(), 'Инцидентов блокировок не выявлено');
    assert.equal(await page.locator('#lockTimelineChart').isVisible(), false);
    assert.equal(await page.locator('#topRegionsEmpty').isVisible(), true);
    assert.equal(await text(page, '#lockIncidentsTableBody td.table-empty-cell'), 'Нет инцидентов блокировок в выборке');
    assert.equal(await text(page, '#userStatsTable tr'), 'Неизвестно1000');
  });

  await suite.step('the charts come back with data and the legend line returns to its text', async () => {
    await parseFolder(page, mainJournal);
    await page.waitForFunction(() => document.getElementById('lockTimelineEmpty')?.hidden === true);
    assert.equal(await page.locator('#statsChart').isVisible(), true);
    assert.equal(await page.locator('#lockTimelineChart').isVisible(), true);
    assert.equal(await page.locator('#topRegionsChart').isVisible(), true);
    assert.equal(
      (await text(page, 'section:has(#statsChart) .chart-legend')).trim(),
      'По 5-минутным интервалам: события, средняя длительность, типы событий и одновременные пользователи.',
    );
  });

  if (shotDir) {
    await suite.step('screenshot of the bundled sample journal', async () => {
      await parseFolder(page, sampleDir);
      await page.waitForTimeout(500);
      await shot(page, 'dashboard-sample');
    });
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
