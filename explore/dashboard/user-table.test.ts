// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { computeStatistics, sortedUserStats } from './statistics';
import { makeEvent } from './test-support';
import { renderUserStatsTable } from './user-table';

beforeEach(() => {
  document.body.innerHTML = '<table><tbody id="userStatsTable"></tbody></table>';
});

const rows = () => [...document.querySelectorAll('#userStatsTable tr')] as HTMLTableRowElement[];

function excp(user: string, n: number) {
  return Array.from({ length: n }, () => makeEvent({ eventName: 'EXCP', user }));
}

describe('renderUserStatsTable', () => {
  it('shows one empty row across the five columns without events', () => {
    renderUserStatsTable(sortedUserStats(computeStatistics([]).users));
    expect(rows()).toHaveLength(1);
    const cell = rows()[0].cells[0];
    expect([cell.colSpan, cell.className, cell.textContent]).toEqual([5, 'table-empty-cell', 'Нет данных о пользователях']);
  });

  it('marks EXCP counts above 5 as high, 1 to 5 as plain, 0 without a class', () => {
    const events = [...excp('Шесть', 6), ...excp('Пять', 5), ...excp('Один', 1), makeEvent({ eventName: 'CALL', user: 'Ноль' })];
    renderUserStatsTable(sortedUserStats(computeStatistics(events).users));
    expect(rows().map((r) => [r.cells[0].textContent, r.cells[2].textContent, r.cells[2].className])).toEqual([
      ['Шесть', '6', 'error-count high'],
      ['Пять', '5', 'error-count'],
      ['Один', '1', 'error-count'],
      ['Ноль', '0', ''],
    ]);
  });

  it('shows the name in bold as text and durations with three decimals, "0" when none', () => {
    renderUserStatsTable(
      sortedUserStats(
        computeStatistics([
          makeEvent({ eventName: 'DBMSSQL', user: '<i>Иванов</i>', durationSec: 1.25 }),
          makeEvent({ eventName: 'DBMSSQL', user: '<i>Иванов</i>', durationSec: 2 }),
          makeEvent({ eventName: 'CALL', user: '' }),
        ]).users,
      ),
    );
    const [first, second] = rows();
    expect(first.querySelector('strong')?.textContent).toBe('<i>Иванов</i>');
    expect(first.querySelector('i')).toBeNull();
    expect([...first.cells].map((c) => c.textContent)).toEqual(['<i>Иванов</i>', '2', '0', '2', '3.250']);
    expect([...second.cells].map((c) => c.textContent)).toEqual(['Неизвестно', '1', '0', '0', '0']);
  });
});
