// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { JournalEvent } from '../../engine/types';
import { makeEvent } from '../dashboard/test-support';
import {
  currentLockIncidents,
  investigateIncidentInChat,
  loadLockIncidents,
  resetLockIncidentsState,
  wireLockIncidentsTable,
} from './lock-incidents-table';

function timeouts(n: number, fields: Partial<JournalEvent> = {}): JournalEvent[] {
  return Array.from({ length: n }, (_, i) =>
    makeEvent({
      eventName: 'TTIMEOUT',
      eventId: `e${i}`,
      connectId: String(100 + i),
      waitConnections: String(900 + i),
      fullDate: `2025-01-15 10:${String(i).padStart(2, '0')}:00.000000`,
      timeStr: `${String(i).padStart(2, '0')}:00.000000`,
      durationSec: 20,
      ...fields,
    }),
  );
}

const onDoubleClick = vi.fn();

beforeEach(() => {
  document.body.innerHTML = `
    <table><tbody id="lockIncidentsTableBody"></tbody></table>
    <button id="lockIncidentsToggleBtn" hidden>Показать все</button>
    <div id="БлокДиалогаВЧате" class="chat-dialog chat-dialog--empty"></div>
    <textarea id="chatInput"></textarea>`;
  resetLockIncidentsState();
  onDoubleClick.mockReset();
  wireLockIncidentsTable(onDoubleClick);
});

const rows = () => [...document.querySelectorAll('#lockIncidentsTableBody tr')] as HTMLTableRowElement[];
const toggle = () => document.getElementById('lockIncidentsToggleBtn') as HTMLButtonElement;

describe('lock incident table', () => {
  it('shows the empty row and hides the toggle without incidents', async () => {
    await loadLockIncidents([makeEvent({ eventName: 'CALL' })]);
    expect(rows()).toHaveLength(1);
    const cell = rows()[0].cells[0];
    expect([cell.className, cell.colSpan, cell.textContent]).toEqual(['table-empty-cell', 8, 'Нет инцидентов блокировок в выборке']);
    expect(toggle().hidden).toBe(true);
  });

  it.each([
    [10, 10, true, ''],
    [11, 10, false, 'Показать все (11)'],
  ])('%s incidents show %s rows (toggle hidden: %s)', async (n, shown, hidden, text) => {
    await loadLockIncidents(timeouts(n));
    expect(rows()).toHaveLength(shown);
    expect(toggle().hidden).toBe(hidden);
    if (!hidden) expect(toggle().textContent).toBe(text);
  });

  it('expands and collapses, and a new load keeps the expanded state', async () => {
    await loadLockIncidents(timeouts(11));
    toggle().click();
    expect(rows()).toHaveLength(11);
    expect(toggle().textContent).toBe('Свернуть');
    await loadLockIncidents(timeouts(25));
    expect(rows()).toHaveLength(25);
    expect(toggle().textContent).toBe('Свернуть');
    toggle().click();
    expect(rows()).toHaveLength(10);
    expect(toggle().textContent).toBe('Показать все (25)');
  });

  it('fills the cells in column order, with parties, dashes and readable regions', async () => {
    await loadLockIncidents([
      makeEvent({ eventName: 'CALL', connectId: '7', user: 'Петров', fullDate: '2025-01-15 10:00:01.000000' }),
      makeEvent({ eventName: 'TLOCK', connectId: '5', user: 'Иванов', waitConnections: '7', regions: 'InfoRg1.DIMS', timeStr: '00:02.000000', fullDate: '2025-01-15 10:00:02.000000', durationSec: 75.26 }),
      makeEvent({ eventName: 'EXCP', isLockIncident: true, fullDate: '2025-01-15 10:00:03.000000' }),
    ]);
    const [first, second] = rows();
    expect([...first.cells].map((c) => c.textContent)).toEqual(['TLOCK_WAIT', '00:02.000000', '5Иванов', '7Петров', 'Регистр сведений InfoRg1 (измерения)', 'Иванов', '75.3 с', 'В чат']);
    expect(first.cells[2].className).toBe('lock-party-cell');
    expect(first.cells[3].querySelector('.lock-party-user')?.textContent).toBe('Петров');
    expect(first.cells[4].title).toContain('InfoRg1.DIMS — Регистр сведений');
    expect(first.dataset.victimConnectId).toBe('5');
    expect([...second.cells].map((c) => c.textContent)).toEqual(['EXCP', '2025-01-15 10:00:03.000000', '—', '—', '—', '—', '—', 'В чат']);
  });

  it.each([
    [71, 67, true],
    [70, 70, false],
  ])('a region text of %s characters shows %s characters', async (length, shownLength, cut) => {
    const region = 'Z'.repeat(length);
    await loadLockIncidents(timeouts(1, { regions: region }));
    const cell = rows()[0].cells[4];
    expect(cell.textContent).toBe(cut ? `${region.slice(0, shownLength)}…` : region);
    expect(cell.title).toBe(region);
  });

  it('inserts journal text as text, never as markup', async () => {
    await loadLockIncidents(timeouts(1, { user: '<img src=x onerror=alert(1)>', regions: '<b>r</b>' }));
    expect(document.querySelector('#lockIncidentsTableBody img, #lockIncidentsTableBody b')).toBeNull();
    expect(rows()[0].cells[5].textContent).toBe('<img src=x onerror=alert(1)>');
  });

  it.each([
    ['a victim number', '  42 ', ['42']],
    ['no victim number', '', []],
  ])('a double-click on a row with %s', async (_name, connectId, calls) => {
    await loadLockIncidents(timeouts(1));
    const row = rows()[0];
    row.dataset.victimConnectId = connectId;
    row.cells[1].dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    expect(onDoubleClick.mock.calls.map((c) => c[0])).toEqual(calls);
  });

  it('"В чат" replaces the input text, drops the empty state and focuses the input', async () => {
    await loadLockIncidents(timeouts(1, { regions: 'Document9', user: 'Иванов' }));
    const input = document.getElementById('chatInput') as HTMLTextAreaElement;
    input.value = 'недописанный вопрос';
    (rows()[0].cells[7].querySelector('button') as HTMLButtonElement).click();
    expect(input.value).toBe(
      ['Расследуй инцидент блокировки (TTIMEOUT):', 'Жертва connectID: 100 (Иванов)', 'Виновник connectID: 900', 'Regions: Документ Document9', 'Время: 00:00.000000', 'Дай диагноз и рекомендации по коду (Context) и grep по connectID.'].join('\n'),
    );
    expect(document.getElementById('БлокДиалогаВЧате')?.classList.contains('chat-dialog--empty')).toBe(false);
    expect(document.activeElement).toBe(input);
  });

  it('does nothing without the chat input or the table body', async () => {
    document.getElementById('chatInput')?.remove();
    await loadLockIncidents(timeouts(1));
    expect(() => investigateIncidentInChat(currentLockIncidents()[0])).not.toThrow();
    document.getElementById('lockIncidentsTableBody')?.remove();
    await loadLockIncidents(timeouts(3));
    expect(currentLockIncidents()).toHaveLength(1);
  });
});
