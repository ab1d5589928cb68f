// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { registerHook, resetHooks } from '../engine/hooks';
import { eventStore, setFilteredEvents } from '../ingest/event-store';
import { highlightTableRows, openSqlModal, refreshRowAnnotations, renderEventsTable, sortNewestFirst } from './events-table';
import { loadMainPageMarkup, makeEvent } from './journal-event.fixture';

const body = () => document.getElementById('eventsTableBody')!;
const rows = () => Array.from(body().querySelectorAll('tr'));
const statusSpan = () => document.querySelector('#tableStatus span')!;

function dated(n: number) {
  // minute n of 2024-05-01, ids ev0..evN-1
  return Array.from({ length: n }, (_, i) =>
    makeEvent({
      eventId: `ev${i}`,
      eventName: 'CALL',
      fullDate: `2024-05-01 ${String(Math.floor(i / 3600) % 24).padStart(2, '0')}:${String(Math.floor(i / 60) % 60).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}`,
    }),
  );
}

beforeEach(() => {
  loadMainPageMarkup();
  resetHooks();
  setFilteredEvents([]);
});
afterEach(() => {
  // close any window the way a user does, so the next test starts with none open
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
});

// Building 2000 rows in jsdom is slow on a loaded machine; these guard limits are not timings.
describe('renderEventsTable', { timeout: 60_000 }, () => {
  it.each([
    [2500, 2000, 'info', 'Показано 2000 из 2500 событий (лимит таблицы). Сузьте фильтры по дате/типу — дашборд и чат видят полный набор.'],
    [2000, 2000, 'ok', 'Показано событий: 2000.'],
    [3, 3, 'ok', 'Показано событий: 3.'],
  ])('%d events → %d rows, %s status', (n, shown, kind, text) => {
    renderEventsTable(dated(n));
    expect(rows()).toHaveLength(shown);
    expect(rows()[0].dataset.eventId).toBe(`ev${n - 1}`);
    expect(statusSpan().className).toBe(kind);
    expect(statusSpan().textContent).toBe(text);
  });

  it.each([[[]], [null]])('empty selection (%j) empties the body and reports it', (events) => {
    renderEventsTable(dated(2));
    renderEventsTable(events);
    expect(rows()).toHaveLength(0);
    expect(statusSpan().className).toBe('err');
    expect(statusSpan().textContent).toBe('Нет событий для отображения.');
  });

  it('puts undated events last in selection order and keeps ties in order', () => {
    renderEventsTable([
      makeEvent({ eventId: 'u1' }),
      makeEvent({ eventId: 'old', fullDate: '2024-05-01 10:00:00' }),
      makeEvent({ eventId: 'u2' }),
      makeEvent({ eventId: 'tieA', fullDate: '2024-05-02 10:00:00' }),
      makeEvent({ eventId: 'tieB', fullDate: '2024-05-02 10:00:00' }),
    ]);
    expect(rows().map((r) => r.dataset.eventId)).toEqual(['tieA', 'tieB', 'old', 'u1', 'u2']);
  });

  it('fills the six cells and the row marks', () => {
    renderEventsTable([
      makeEvent({
        eventId: '45:31.831006-1520',
        eventName: 'TDEADLOCK',
        eventType: 'TDEADLOCK',
        level: '4',
        user: 'Иванов',
        application: '1CV8C',
        fullDate: '2025-01-15 12:45:31.831006',
        timeStr: '45:31.831006',
        durationSec: 0.0015,
        connectId: '77',
        isLockIncident: true,
        parseIncomplete: true,
        context: 'Строка 1\nСтрока 2',
        summary: 'Пояснение',
        sql: 'SELECT 1',
      }),
      makeEvent({ eventId: 'plain', eventName: 'CALL', durationSec: null }),
    ]);
    const [row, plain] = rows();
    const cells = Array.from(row.cells).map((c) => c.textContent);
    expect(cells).toEqual([
      '2025-01-1545:31.831006ID: 45:31.831006-1520',
      'TDEADLOCKУровень: 4Пользователь: ИвановПриложение: 1CV8C',
      '0.002',
      '+',
      'Строка 1\nСтрока 2',
      'Пояснение',
    ]);
    expect(row.cells[0].className).toBe('mono nowrap');
    expect(row.cells[4].querySelector('pre')).not.toBeNull();
    expect(row.cells[5].className).toBe('col-summary');
    expect(row.className.split(' ').sort()).toEqual(['row-parse-incomplete', 'row-tdeadlock']);
    expect({ ...row.dataset }).toEqual({
      eventName: 'TDEADLOCK',
      isLockIncident: '1',
      eventId: '45:31.831006-1520',
      connectId: '77',
      parseIncomplete: '1',
    });
    expect(plain.cells[2].textContent).toBe('');
    expect(plain.cells[3].querySelector('button')).toBeNull();
  });

  it('shows markup from the journal as text', () => {
    const hostile = '<img src=x onerror="window.__pwned=1"><b>жирный</b>';
    renderEventsTable([makeEvent({ eventId: 'x', user: hostile, context: hostile, summary: hostile, sql: hostile })]);
    expect(body().querySelector('img, b')).toBeNull();
    expect(rows()[0].cells[4].textContent).toBe(hostile);
    (rows()[0].querySelector('button') as HTMLButtonElement).click();
    expect(document.querySelector('.sql-modal img')).toBeNull();
    expect(document.querySelector('.sql-text')!.textContent).toBe(hostile);
  });
});

describe('SQL window', () => {
  const overlays = () => document.querySelectorAll('.sql-modal-overlay');

  it('opens one window at a time and ignores empty text', () => {
    openSqlModal('');
    expect(overlays()).toHaveLength(0);
    openSqlModal('SELECT 1');
    openSqlModal('SELECT 2');
    expect(overlays()).toHaveLength(1);
    expect(document.querySelector('.sql-modal-title')!.textContent).toBe('SQL-запрос');
    expect(document.querySelector('.sql-text')!.textContent).toBe('SELECT 1');
    const close = document.querySelector<HTMLButtonElement>('.sql-modal-close')!;
    expect([close.textContent, close.title, close.getAttribute('aria-label')]).toEqual(['×', 'Закрыть', 'Закрыть']);
  });

  it.each([
    ['Escape', () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))],
    ['close button', () => document.querySelector<HTMLButtonElement>('.sql-modal-close')!.click()],
    ['overlay click', () => (document.querySelector('.sql-modal-overlay') as HTMLElement).click()],
  ])('closes on %s and allows the next window', (_n, close) => {
    openSqlModal('SELECT 1');
    (document.querySelector('.sql-modal-body') as HTMLElement).click();
    expect(overlays()).toHaveLength(1);
    close();
    expect(overlays()).toHaveLength(0);
    openSqlModal('SELECT 2');
    expect(document.querySelector('.sql-text')!.textContent).toBe('SELECT 2');
  });

  it('shows a 200-kilobyte text whole', () => {
    const big = 'SELECT ' + 'x'.repeat(200 * 1024);
    openSqlModal(big);
    expect(document.querySelector('.sql-text')!.textContent).toHaveLength(big.length);
  });
});

describe('highlightTableRows', { timeout: 60_000 }, () => {
  const selection = [
    makeEvent({ eventId: 'a', eventName: 'TLOCK', connectId: '1', waitConnections: '2', fullDate: '2024-05-01 10:00:03' }),
    makeEvent({ eventId: 'b', eventName: 'TTIMEOUT', connectId: '2', fullDate: '2024-05-01 10:00:02' }),
    makeEvent({ eventId: 'c', eventName: 'CALL', connectId: '3', fullDate: '2024-05-01 10:00:01' }),
    makeEvent({ eventId: '', eventName: 'CALL', connectId: '2' }),
  ];
  const lit = () => rows().filter((r) => r.classList.contains('row-highlight')).map((r) => r.dataset.eventId);

  it.each([
    ['connectId matches own or waited connection', { connectId: '2' }, 2, ['a', 'b']],
    ['both conditions', { connectId: '2', eventName: 'TTIMEOUT' }, 1, ['b']],
    ['indices', { eventIndices: [2] }, 1, ['c']],
    ['no condition lights every row with an id', {}, 3, ['a', 'b', 'c']],
    ['nothing matches', { eventName: 'EXCP' }, 0, []],
  ])('%s', (_n, request, count, ids) => {
    setFilteredEvents(selection);
    renderEventsTable(selection);
    highlightTableRows({ eventIndices: [0] });
    expect(highlightTableRows(request)).toBe(count);
    expect(lit()).toEqual(ids);
  });

  it('an event beyond the row limit has no row', () => {
    const many = dated(2001);
    setFilteredEvents(many);
    renderEventsTable(many);
    expect(highlightTableRows({ eventIndices: [0] })).toBe(0);
  });
});

describe('refreshRowAnnotations', () => {
  it('re-annotates rows from the first event of an id, then reruns after a parse-gap pass that took events', async () => {
    const first = makeEvent({ eventId: 'dup', eventName: 'EXCP', context: 'ID исключения: 1\nПервое' });
    const second = makeEvent({ eventId: 'dup', eventName: 'EXCP', context: 'ID исключения: 1\nВторое' });
    setFilteredEvents([first, second]);
    renderEventsTable([first, second]);
    const calls: string[] = [];
    registerHook('runParseGapHandling', (events) => {
      calls.push(`gap:${events.length}`);
      first.parseIncomplete = true;
      first.summary = 'исправлено';
      return 1;
    });
    registerHook('refreshParseGapBadge', () => calls.push('badge'));
    await refreshRowAnnotations();
    expect(rows().map((r) => r.cells[5].textContent)).toEqual(['исправлено', 'исправлено']);
    expect(rows().every((r) => r.classList.contains('row-parse-incomplete'))).toBe(true);
    expect(calls).toEqual(['gap:2', 'badge']);
    expect(eventStore.filteredEvents[1].summary).toBe('');
  });

  it('without a parse-gap hook the cells carry the fresh explanation', async () => {
    const event = makeEvent({ eventId: 'x', eventName: 'TTIMEOUT', connectId: '1', waitConnections: '2' });
    setFilteredEvents([event]);
    renderEventsTable([event]);
    expect(rows()[0].cells[5].textContent).toBe('');
    await refreshRowAnnotations();
    expect(rows()[0].cells[5].textContent).toBe('Таймаут блокировки: соединение 1 не дождалось соединение 2.');
  });
});

describe('sortNewestFirst', () => {
  // Each list in the order the table must show it; the events are given shuffled.
  it.each<[string, string[]]>([
    ['one shape with microseconds', ['2025-01-15 10:00:01.000002', '2025-01-15 10:00:01.000001', '2025-01-15 09:59:59.999999', '2024-12-31 23:59:59.000000', '', '']],
    ['one shape without fractions', ['2025-01-15 10:00:01', '2025-01-15 10:00:00', '2025-01-14 23:00:00', '']],
    ['shapes mixed: compared as text', ['2025-01-15 9:00:00', '2025-01-15 10:00:01.5', '2025-01-15 10:00:01.123456', '2025-01-15 10:00:01', '2025-01-15 10:00', '']],
    ['not dates at all', ['b', 'a', 'A', '']],
    ['month and hour out of range still ordered as text', ['2025-13-01 25:00:00.000', '2025-12-31 23:59:59.999', '']],
  ])('%s', (_name, expected) => {
    const shuffled = [3, 0, 5, 1, 4, 2].filter((i) => i < expected.length).concat(expected.map((_, i) => i).filter((i) => i > 5));
    const events = shuffled.map((i) => makeEvent({ fullDate: expected[i], eventId: `e${i}` }));
    expect(sortNewestFirst(events).map((e) => e.fullDate)).toEqual(expected);
  });

  it.each([
    ['one shape', '2025-01-15 10:00:00.000000'],
    ['shapes mixed', '2025-01-15 10:00'],
  ])('keeps list order for equal dates and for undated events: %s', (_name, other) => {
    const events = [
      makeEvent({ fullDate: '', eventId: 'u1' }),
      makeEvent({ fullDate: '2025-01-15 11:00:00.000000', eventId: 'a' }),
      makeEvent({ fullDate: other, eventId: 'x' }),
      makeEvent({ fullDate: '2025-01-15 11:00:00.000000', eventId: 'b' }),
      makeEvent({ fullDate: '', eventId: 'u2' }),
      makeEvent({ fullDate: '2025-01-15 11:00:00.000000', eventId: 'c' }),
    ];
    expect(sortNewestFirst(events).map((e) => e.eventId)).toEqual(['a', 'b', 'c', 'x', 'u1', 'u2']);
  });
});
