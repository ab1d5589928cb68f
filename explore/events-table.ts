// The events table "События журнала": newest first, at most 2000 rows, the SQL window,
// row highlighting for the agent tools and the refresh pass of the explanation cells.
import type { JournalEvent } from '../engine/types';
import { annotateEvent } from '../engine/annotate';
import { hooks } from '../engine/hooks';
import { el, openModal, setStatus } from '../ui/product-line-ui';
import { eventStore } from '../ingest/event-store';
import { eventDatePart } from './event-filter';

export const EVENTS_TABLE_LIMIT = 2000;

export interface RenderEventsTableOptions {
  limit?: number;
}

function byId(id: string): HTMLElement | null {
  return document.getElementById(id);
}

/**
 * Number pairs that order the texts as text does, when every non-empty text has one and the
 * same shape "YYYY-MM-DD HH:MM:SS" (with or without a dot and as many fraction digits as the
 * others): the first fourteen digits and the fraction. Null for any other mix of texts.
 */
function fixedShapeKeys(texts: readonly string[]): { whole: Float64Array; fraction: Float64Array } | null {
  const whole = new Float64Array(texts.length);
  const fraction = new Float64Array(texts.length);
  let length = -1;
  for (let i = 0; i < texts.length; i++) {
    const text = texts[i];
    if (!text) {
      whole[i] = -1; // empty texts after all others
      continue;
    }
    if (length < 0) {
      length = text.length;
      if (length !== 19 && !(length > 20 && length <= 29)) return null;
    } else if (text.length !== length) return null;
    let w = 0;
    for (let k = 0; k < 19; k++) {
      const c = text.charCodeAt(k);
      if (k === 4 || k === 7) {
        if (c !== 45) return null;
      } else if (k === 10) {
        if (c !== 32) return null;
      } else if (k === 13 || k === 16) {
        if (c !== 58) return null;
      } else if (c >= 48 && c <= 57) w = w * 10 + (c - 48);
      else return null;
    }
    let f = 0;
    if (length > 19) {
      if (text.charCodeAt(19) !== 46) return null;
      for (let k = 20; k < length; k++) {
        const c = text.charCodeAt(k);
        if (c < 48 || c > 57) return null;
        f = f * 10 + (c - 48);
      }
    }
    whole[i] = w;
    fraction[i] = f;
  }
  return { whole, fraction };
}

/**
 * Newest first by (whole, fraction) without a comparison per pair of events: the events are
 * dealt into one bin per distinct whole second (list order kept inside a bin, the undated bin
 * last), and only bins whose fractions differ are sorted, each on its own.
 */
function newestFirstByNumbers<T>(events: readonly T[], whole: Float64Array, fraction: Float64Array): T[] {
  const n = events.length;
  const distinct = whole.slice().sort();
  let bins = 0;
  for (let i = 0; i < n; i++) if (i === 0 || distinct[i] !== distinct[i - 1]) distinct[bins++] = distinct[i];
  // Bin b holds the b-th largest whole value; -1 (undated) is the smallest, so its bin is last.
  const binOf = new Int32Array(n);
  const binSize = new Int32Array(bins);
  for (let i = 0; i < n; i++) {
    let lo = 0;
    let hi = bins - 1;
    const w = whole[i];
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (distinct[mid] < w) lo = mid + 1;
      else hi = mid;
    }
    const bin = bins - 1 - lo;
    binOf[i] = bin;
    binSize[bin]++;
  }
  const binStart = new Int32Array(bins + 1);
  for (let b = 0; b < bins; b++) binStart[b + 1] = binStart[b] + binSize[b];
  const next = binStart.slice(0, bins);
  const order = new Int32Array(n);
  for (let i = 0; i < n; i++) order[next[binOf[i]]++] = i;
  for (let b = 0; b < bins; b++) {
    const from = binStart[b];
    const to = binStart[b + 1];
    if (to - from < 2) continue;
    let mixed = false;
    for (let k = from + 1; k < to && !mixed; k++) mixed = fraction[order[k]] !== fraction[order[from]];
    if (!mixed) continue;
    const part = Array.from(order.subarray(from, to));
    part.sort((a, c) => fraction[c] - fraction[a] || a - c);
    order.set(part, from);
  }
  const result = new Array<T>(n);
  for (let k = 0; k < n; k++) result[k] = events[order[k]];
  return result;
}

/** Newest first by fullDate as text; undated events last; equal keys keep their order. */
export function sortNewestFirst<T extends Pick<JournalEvent, 'fullDate'>>(events: readonly T[]): T[] {
  const keys = events.map((event) => event.fullDate || '');
  const numeric = fixedShapeKeys(keys);
  if (numeric) return newestFirstByNumbers(events, numeric.whole, numeric.fraction);
  const order = Array.from({ length: events.length }, (_, i) => i);
  order.sort((a, b) => {
    const ka = keys[a];
    const kb = keys[b];
    if (ka !== kb) {
      if (!ka) return 1;
      if (!kb) return -1;
      return ka < kb ? 1 : -1;
    }
    return a - b;
  });
  return order.map((i) => events[i]);
}

function linesCell(className: string | undefined, lines: { text: string; bold?: boolean }[]): HTMLTableCellElement {
  const td = el('td', className);
  for (const line of lines) {
    if (!line.text) continue;
    td.append(el('div', line.bold ? 'cell-strong' : 'cell-line', line.text));
  }
  return td;
}

function setParseIncompleteMarks(row: HTMLElement, incomplete: boolean): void {
  row.classList.toggle('row-parse-incomplete', incomplete);
  if (incomplete) row.dataset.parseIncomplete = '1';
  else delete row.dataset.parseIncomplete;
}

export function buildEventRow(event: JournalEvent): HTMLTableRowElement {
  const row = el('tr');
  if (event.eventName) row.dataset.eventName = event.eventName;
  if (event.isLockIncident) row.dataset.isLockIncident = '1';
  if (event.eventId) row.dataset.eventId = event.eventId;
  if (event.eventName === 'TDEADLOCK') row.classList.add('row-tdeadlock');
  if (event.connectId) row.dataset.connectId = event.connectId;
  setParseIncompleteMarks(row, Boolean(event.parseIncomplete));

  row.append(
    linesCell('mono nowrap', [
      { text: eventDatePart(event) },
      { text: event.timeStr || '' },
      { text: event.eventId ? `ID: ${event.eventId}` : '' },
    ]),
    linesCell(undefined, [
      { text: event.eventType || '', bold: true },
      { text: event.level ? `Уровень: ${event.level}` : '' },
      { text: event.user ? `Пользователь: ${event.user}` : '' },
      { text: event.computer ? `Компьютер: ${event.computer}` : '' },
      { text: event.application ? `Приложение: ${event.application}` : '' },
    ]),
    el('td', 'mono nowrap', typeof event.durationSec === 'number' ? event.durationSec.toFixed(3) : ''),
  );

  const sqlCell = el('td', 'col-sql');
  if (event.sql) {
    const btn = el('button', 'btn-secondary btn-small sql-open-btn', '+');
    btn.type = 'button';
    btn.title = 'Показать SQL';
    btn.setAttribute('aria-label', 'Показать SQL');
    const sql = event.sql;
    btn.addEventListener('click', () => openSqlModal(sql));
    sqlCell.append(btn);
  }
  row.append(sqlCell);

  const contextCell = el('td', 'col-context');
  if (event.context) contextCell.append(el('pre', 'context-text', event.context));
  row.append(contextCell, el('td', 'col-summary', event.summary || ''));
  return row;
}

export function renderEventsTable(events: JournalEvent[] | null | undefined, options: RenderEventsTableOptions = {}): void {
  const body = byId('eventsTableBody');
  const status = byId('tableStatus');
  body?.replaceChildren();
  if (!events || events.length === 0) {
    if (status) setStatus(status, 'Нет событий для отображения.', 'err');
    return;
  }
  const limit = options.limit ?? EVENTS_TABLE_LIMIT;
  const shown = sortNewestFirst(events).slice(0, limit);
  if (body) {
    const fragment = document.createDocumentFragment();
    for (const event of shown) fragment.append(buildEventRow(event));
    body.append(fragment);
  }
  if (!status) return;
  if (shown.length < events.length) {
    setStatus(
      status,
      `Показано ${shown.length} из ${events.length} событий (лимит таблицы). Сузьте фильтры по дате/типу — дашборд и чат видят полный набор.`,
      'info',
    );
  } else {
    setStatus(status, `Показано событий: ${events.length}.`, 'ok');
  }
}

let sqlModalOpen = false;

export function openSqlModal(sql: string): void {
  if (sqlModalOpen || !sql) return;
  sqlModalOpen = true;
  const modal = openModal({
    title: 'SQL-запрос',
    dialogClass: 'sql-text-modal',
    onClose: () => {
      sqlModalOpen = false;
    },
  });
  modal.body.append(el('pre', 'sql-text', sql));
}

export interface HighlightRequest {
  connectId?: string;
  eventName?: string;
  eventIndices?: number[];
}

function rowsOfBody(): HTMLTableRowElement[] {
  const body = byId('eventsTableBody');
  return body ? Array.from(body.querySelectorAll<HTMLTableRowElement>('tr')) : [];
}

export function highlightTableRows(request: HighlightRequest = {}): number {
  const rows = rowsOfBody();
  for (const row of rows) row.classList.remove('row-highlight');
  const firstRowById = new Map<string, HTMLTableRowElement>();
  for (const row of rows) {
    const id = row.dataset.eventId;
    if (id && !firstRowById.has(id)) firstRowById.set(id, row);
  }
  const events = eventStore.filteredEvents;
  let picked: JournalEvent[];
  if (request.eventIndices && request.eventIndices.length > 0) {
    const wanted = new Set(request.eventIndices);
    picked = events.filter((_, i) => wanted.has(i));
  } else {
    picked = events.filter(
      (event) =>
        (request.connectId === undefined ||
          request.connectId === event.connectId ||
          request.connectId === event.waitConnections) &&
        (request.eventName === undefined || request.eventName === event.eventName),
    );
  }
  const lit = new Set<HTMLTableRowElement>();
  for (const event of picked) {
    const row = event.eventId ? firstRowById.get(event.eventId) : undefined;
    if (row) lit.add(row);
  }
  for (const row of lit) row.classList.add('row-highlight');
  const first = rows.find((row) => lit.has(row));
  first?.scrollIntoView?.({ behavior: 'smooth', block: 'nearest' });
  return lit.size;
}

function refreshRows(reannotate: boolean): void {
  const firstById = new Map<string, JournalEvent>();
  for (const event of eventStore.filteredEvents) {
    if (event.eventId && !firstById.has(event.eventId)) firstById.set(event.eventId, event);
  }
  for (const row of rowsOfBody()) {
    const id = row.dataset.eventId;
    const event = id ? firstById.get(id) : undefined;
    if (!event) continue;
    if (reannotate) annotateEvent(event);
    const cell = row.querySelector<HTMLElement>('td.col-summary');
    if (cell) cell.textContent = event.summary || '';
    setParseIncompleteMarks(row, Boolean(event.parseIncomplete));
  }
}

export async function refreshRowAnnotations(): Promise<void> {
  refreshRows(true);
  const taken = await hooks.runParseGapHandling(eventStore.filteredEvents);
  if (taken > 0) refreshRows(false);
  hooks.refreshParseGapBadge();
}
