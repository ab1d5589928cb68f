import type { UserStats } from './statistics';

function cell(text: string, className?: string): HTMLTableCellElement {
  const td = document.createElement('td');
  if (className) td.className = className;
  td.textContent = text;
  return td;
}

export function excpClass(count: number): string {
  if (count > 5) return 'error-count high';
  if (count >= 1) return 'error-count';
  return '';
}

export function renderUserStatsTable(users: ReadonlyArray<[string, UserStats]>): void {
  const body = document.getElementById('userStatsTable');
  if (!body) return;
  body.replaceChildren();
  if (users.length === 0) {
    const tr = document.createElement('tr');
    const td = cell('Нет данных о пользователях', 'table-empty-cell');
    td.colSpan = 5;
    tr.append(td);
    body.append(tr);
    return;
  }
  const rows = document.createDocumentFragment();
  for (const [name, stats] of users) {
    const tr = document.createElement('tr');
    const nameCell = document.createElement('td');
    const strong = document.createElement('strong');
    strong.textContent = name;
    nameCell.append(strong);
    tr.append(
      nameCell,
      cell(String(stats.totalEvents)),
      cell(String(stats.excpCount), excpClass(stats.excpCount) || undefined),
      cell(String(stats.sqlCount)),
      cell(stats.totalDuration === 0 ? '0' : stats.totalDuration.toFixed(3)),
    );
    rows.append(tr);
  }
  body.append(rows);
}
