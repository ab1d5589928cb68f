// The "Инциденты блокировок" table: load (incidents + readable regions), draw, collapse toggle,
// double-click on a victim and the "В чат" request.
import { formatDurationShort } from '../../engine/format';
import type { LockIncident } from '../../engine/lock-incidents';
import { describeRegions, type RegionText } from '../../engine/regions';
import type { JournalEvent } from '../../engine/types';
import { getFilteredAggregates } from '../dashboard/aggregates';
import type { EventFilter } from '../event-filter';
import { buildInvestigationRequest } from './investigation-request';

export const COLLAPSED_ROWS = 10;
export const REGION_TEXT_MAX = 70;
const COLUMN_COUNT = 8;

interface IncidentTableState {
  incidents: LockIncident[];
  /**
   * Readable region texts of the last load. The text of an incident depends only on its raw
   * `regions`, so the map is keyed by that text: one entry per distinct text instead of one per
   * incident; an incident whose text is not described yet shows its raw text.
   */
  regionTexts: Map<string, RegionText>;
  expanded: boolean;
}

const state: IncidentTableState = { incidents: [], regionTexts: new Map(), expanded: false };

export function currentLockIncidents(): readonly LockIncident[] {
  return state.incidents;
}

export function isLockIncidentsExpanded(): boolean {
  return state.expanded;
}

/** Tests only: back to the state of a fresh page. */
export function resetLockIncidentsState(): void {
  state.incidents = [];
  state.regionTexts = new Map();
  state.expanded = false;
}

export function cutRegionText(display: string): string {
  return display.length > REGION_TEXT_MAX ? `${display.slice(0, REGION_TEXT_MAX - 3)}…` : display;
}

/**
 * Loads the incidents of the events and their region texts, then redraws the table.
 * The incidents may be handed in when the caller has already computed the aggregates.
 */
export async function loadLockIncidents(
  events: readonly JournalEvent[],
  filter?: Partial<EventFilter> | null,
  precomputed?: LockIncident[],
): Promise<void> {
  if (!document.getElementById('lockIncidentsTableBody')) return;
  const incidents = precomputed ?? getFilteredAggregates(events, filter).lockIncidents;
  const cache = new Map<string, RegionText>();
  const regionTexts = new Map<string, RegionText>();
  state.incidents = incidents;
  state.regionTexts = regionTexts;
  // Incidents repeat the same regions text; only its first occurrence waits for the engine.
  for (const incident of incidents) {
    const text = incident.regions || '';
    if (!regionTexts.has(text)) regionTexts.set(text, await describeRegions(text, cache));
  }
  renderLockIncidentsTable();
}

function textCell(text: string, className?: string): HTMLTableCellElement {
  const td = document.createElement('td');
  if (className) td.className = className;
  td.textContent = text;
  return td;
}

function partyCell(connectId: string, user: string): HTMLTableCellElement {
  const td = document.createElement('td');
  td.className = 'lock-party-cell';
  if (!connectId) {
    td.textContent = '—';
    return td;
  }
  const id = document.createElement('div');
  id.className = 'mono';
  id.textContent = connectId;
  td.append(id);
  if (user) {
    const who = document.createElement('div');
    who.className = 'lock-party-user';
    who.textContent = user;
    who.title = user;
    td.append(who);
  }
  return td;
}

function incidentRow(incident: LockIncident): HTMLTableRowElement {
  const tr = document.createElement('tr');
  tr.dataset.incidentId = incident.id;
  tr.dataset.victimConnectId = incident.victimConnectId || '';

  const mapped = state.regionTexts.get(incident.regions || '');
  const region: RegionText = mapped?.display ? mapped : { display: incident.regions || '—', title: incident.regions || '' };
  const regionCell = textCell(cutRegionText(region.display), 'lock-region-cell');
  regionCell.title = region.title || region.display;

  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'btn-secondary btn-small';
  button.textContent = 'В чат';
  button.addEventListener('click', () => investigateIncidentInChat(incident));
  const action = document.createElement('td');
  action.className = 'lock-action-cell';
  action.append(button);

  tr.append(
    textCell(incident.type, 'mono nowrap'),
    textCell(incident.timeStr || incident.fullDate || '', 'mono nowrap'),
    partyCell(incident.victimConnectId, incident.victimUser || incident.user),
    partyCell(incident.blockerConnectId, incident.blockerUser),
    regionCell,
    textCell(incident.user || '—'),
    textCell(incident.waitDurationSec === null || incident.waitDurationSec === undefined ? '—' : formatDurationShort(incident.waitDurationSec), 'mono nowrap'),
    action,
  );
  return tr;
}

export function renderLockIncidentsTable(): void {
  const body = document.getElementById('lockIncidentsTableBody');
  if (!body) return;
  const toggle = document.getElementById('lockIncidentsToggleBtn');
  body.replaceChildren();
  const incidents = state.incidents;
  if (incidents.length === 0) {
    const tr = document.createElement('tr');
    const td = textCell('Нет инцидентов блокировок в выборке', 'table-empty-cell');
    td.colSpan = COLUMN_COUNT;
    tr.append(td);
    body.append(tr);
    if (toggle) toggle.hidden = true;
    return;
  }
  const shown = state.expanded || incidents.length <= COLLAPSED_ROWS ? incidents : incidents.slice(0, COLLAPSED_ROWS);
  const rows = document.createDocumentFragment();
  for (const incident of shown) rows.append(incidentRow(incident));
  body.append(rows);
  if (toggle) {
    if (incidents.length <= COLLAPSED_ROWS) toggle.hidden = true;
    else {
      toggle.hidden = false;
      toggle.textContent = state.expanded ? 'Свернуть' : `Показать все (${incidents.length})`;
    }
  }
}

/** Once at start-up: the double-click on a row with a victim, and the collapse toggle. */
export function wireLockIncidentsTable(onDoubleClick: (victimConnectId: string) => void): void {
  const body = document.getElementById('lockIncidentsTableBody');
  body?.addEventListener('dblclick', (event) => {
    const row = (event.target as Element | null)?.closest?.('tr');
    if (!row || !body.contains(row)) return;
    const connectId = (row.getAttribute('data-victim-connect-id') ?? '').trim();
    if (connectId) onDoubleClick(connectId);
  });
  document.getElementById('lockIncidentsToggleBtn')?.addEventListener('click', () => {
    state.expanded = !state.expanded;
    renderLockIncidentsTable();
  });
}

/** Writes the investigation request into the chat input; nothing is sent. */
export function investigateIncidentInChat(incident: LockIncident): void {
  const input = document.getElementById('chatInput') as HTMLTextAreaElement | HTMLInputElement | null;
  if (!input) return;
  input.value = buildInvestigationRequest(incident, state.regionTexts.get(incident.regions || '')?.display);
  document.getElementById('БлокДиалогаВЧате')?.classList.remove('chat-dialog--empty');
  input.focus();
}
