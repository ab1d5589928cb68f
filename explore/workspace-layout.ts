// The two layouts of the main page: chat focus while there are no events, split view with them.
import { eventStore } from '../ingest/event-store';

export const CHAT_FOCUS_PLACEHOLDER = 'Опишите задачу: что анализируем, какие симптомы, какая конфигурация 1С…';
export const SPLIT_PLACEHOLDER = 'После «Парсить» появится краткий итог. Спросите: медленный SQL, EXCP, блокировки…';

export function updateWorkspaceLayout(): void {
  const chatFocus = eventStore.allEvents.length === 0;
  const row = document.querySelector<HTMLElement>('.workspace-row');
  if (row) {
    row.classList.toggle('workspace-row--chat-focus', chatFocus);
    row.classList.toggle('workspace-row--split', !chatFocus);
  }
  document.querySelector<HTMLElement>('.app-main')?.classList.toggle('app-main--chat-focus', chatFocus);

  const bar = document.getElementById('workspaceSessionsBar');
  const chatMount = document.getElementById('workspaceSessionsMountChat');
  const dashMount = document.getElementById('workspaceSessionsMountDashboard');
  const target = chatFocus ? chatMount : dashMount;
  if (bar && target && bar.parentElement !== target) target.append(bar);
  if (chatMount) chatMount.hidden = !chatFocus;
  if (dashMount) dashMount.hidden = chatFocus;

  const input = document.getElementById('chatInput') as HTMLTextAreaElement | null;
  if (input) input.placeholder = chatFocus ? CHAT_FOCUS_PLACEHOLDER : SPLIT_PLACEHOLDER;
}
