// Explanation of one event for the "Пояснение" column and a ready question about it for the chat.
// Runs for every event of the selection on every redraw, so it only slices and scans short texts.
import type { JournalEvent } from './types';

export type AnnotatedEvent = Pick<
  JournalEvent,
  | 'eventName'
  | 'eventType'
  | 'fullDate'
  | 'timeStr'
  | 'connectId'
  | 'waitConnections'
  | 'regions'
  | 'locks'
  | 'deadlockIntersections'
  | 'durationSec'
  | 'sql'
  | 'context'
  | 'rawLog'
  | 'user'
  | 'parseIncomplete'
  | 'parseErrors'
  | 'summary'
  | 'aiPrompt'
>;

const MAX_LINE = 160;
const SQL_SCAN_LIMIT = 20_000;
const PROMPT_RAW_LIMIT = 1_500;

const MISSING_TEXT: Record<string, string> = {
  orphan_fragment: 'строки без заголовка записи (начало записи осталось в предыдущем файле)',
  missing_event_name: 'имя события',
  missing_timestamp: 'время записи',
  lock_missing_connectId: 'номер соединения (t:connectID)',
  ttimeout_missing_WaitConnections: 'ожидаемое соединение (WaitConnections)',
  tdeadlock_missing_DeadlockConnectionIntersections: 'участники взаимоблокировки (DeadlockConnectionIntersections)',
  regions_present_but_unparsed: 'значение Regions',
  locks_present_but_unparsed: 'значение Locks',
  sql_present_but_unparsed: 'текст SQL',
  sql_event_missing_Sql: 'свойство Sql',
  context_present_but_unparsed: 'значение Context',
  planSQLText_present_but_unparsed: 'план запроса (planSQLText)',
};

function cut(text: string, limit = MAX_LINE): string {
  return text.length > limit ? `${text.slice(0, limit - 1)}…` : text;
}

// Durations repeat a lot in a journal; their texts are kept, up to a bound.
const secondsTexts = new Map<number, string>();

/** "2.5 с"; empty for a missing or zero duration, which says nothing to the reader. */
function seconds(value: number | null | undefined): string {
  if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0) return '';
  let text = secondsTexts.get(value);
  if (text === undefined) {
    text = `${Number(value.toFixed(3))} с`;
    if (secondsTexts.size >= 10_000) secondsTexts.clear();
    secondsTexts.set(value, text);
  }
  return text;
}

/** First non-blank line from `from` on, trimmed; scans only as far as it must. */
/** Ends the text with a full stop unless it already ends with a punctuation mark. */
function sentence(text: string): string {
  return /[.;:!?…]$/.test(text) ? text : `${text}.`;
}

function firstLine(text: string, from = 0): string {
  let start = from;
  while (start < text.length) {
    let end = text.indexOf('\n', start);
    if (end < 0) end = text.length;
    const trimmed = text.slice(start, end).trim();
    if (trimmed) return trimmed;
    start = end + 1;
  }
  return '';
}

function regionsText(regions: string): string {
  const list = regions
    .split(',')
    .map((r) => r.trim())
    .filter(Boolean);
  if (list.length === 0) return '';
  const shown = list.slice(0, 3).join(', ');
  return list.length > 3 ? `${shown} и ещё ${list.length - 3}` : shown;
}

/** Connection numbers named by DeadlockConnectionIntersections ("<who> <whom> <region> ..." pairs). */
export function deadlockParticipants(intersections: string, ownConnectId: string): string[] {
  const seen = new Set<string>();
  if (ownConnectId) seen.add(ownConnectId);
  for (const piece of intersections.split(',')) {
    const m = /^\s*(\d+)\s+(\d+)\b/.exec(piece);
    if (m) {
      seen.add(m[1]);
      seen.add(m[2]);
    }
  }
  return [...seen];
}

const TABLE_RE = /\b(?:from|join|update|into|delete\s+from|merge(?:\s+into)?)\s+((?:["[]?[\w#@$]+["\]]?\.)*["[]?[#\w@$]+["\]]?)/gi;

/** Tables named after FROM, JOIN, UPDATE, INTO in the SQL text, in order of first mention. */
export function sqlTables(sql: string, limit = 4): string[] {
  const found: string[] = [];
  const text = sql.length > SQL_SCAN_LIMIT ? sql.slice(0, SQL_SCAN_LIMIT) : sql;
  TABLE_RE.lastIndex = 0;
  for (let m = TABLE_RE.exec(text); m; m = TABLE_RE.exec(text)) {
    const parts = m[1].replace(/["[\]]/g, '').split('.');
    const name = parts[parts.length - 1];
    if (!name || /^(select|values|set|where)$/i.test(name) || found.includes(name)) continue;
    found.push(name);
    if (found.length >= limit) break;
  }
  return found;
}

/** The description of an exception: the first non-blank line after the exception id, else the first one. */
function exceptionLine(event: AnnotatedEvent): string {
  const context = event.context || '';
  const idAt = context.indexOf('ID исключения:');
  if (idAt >= 0) {
    const lineEnd = context.indexOf('\n', idAt);
    const after = lineEnd < 0 ? '' : firstLine(context, lineEnd + 1);
    return after || firstLine(context, idAt);
  }
  const descr = /Descr=(?:'([^']*)'|"([^"]*)"|([^,\n]*))/.exec(event.rawLog || '');
  if (descr) {
    const line = firstLine(descr[1] ?? descr[2] ?? descr[3] ?? '');
    if (line) return line;
  }
  return firstLine(event.context || '');
}

function kindSummary(event: AnnotatedEvent): string {
  const name = event.eventName || '';
  const who = event.connectId ? `соединение ${event.connectId}` : 'соединение (номер не указан)';
  const region = regionsText(event.regions || '');
  const regionPart = region ? `; область: ${region}` : '';
  const dur = seconds(event.durationSec);

  switch (name) {
    case 'TTIMEOUT': {
      const whom = event.waitConnections ? `соединение ${event.waitConnections}` : 'неизвестное соединение';
      return `Таймаут блокировки: ${who} не дождалось ${whom}${regionPart}.`;
    }
    case 'TLOCK': {
      if (!event.waitConnections) return `Блокировка получена без ожидания${regionPart}.`;
      const durPart = dur ? ` (${dur})` : '';
      return `Ожидание блокировки${durPart}: ${who} ждало соединение ${event.waitConnections}${regionPart}.`;
    }
    case 'TDEADLOCK': {
      const participants = deadlockParticipants(event.deadlockIntersections || '', event.connectId || '');
      const list = participants.length > 0 ? `соединения ${participants.join(', ')}` : 'участники не указаны';
      return `Взаимоблокировка: ${list}${regionPart}.`;
    }
    case 'EXCP': {
      const line = exceptionLine(event);
      return line ? `Исключение: ${cut(line)}` : 'Исключение без описания.';
    }
    case 'DBMSSQL':
    case 'DBPOSTGRS':
    case 'DBORACLE':
    case 'DB2': {
      const tables = event.sql ? sqlTables(event.sql) : [];
      const durPart = dur ? ` ${dur}` : '';
      const tablePart = tables.length > 0 ? `; таблицы: ${tables.join(', ')}` : event.sql ? '' : '; текста запроса нет';
      return `SQL-запрос${durPart}${tablePart}.`;
    }
    case 'CALL': {
      const frame = firstLine(event.context || '');
      const durPart = dur ? `, ${dur}` : '';
      return frame ? sentence(`Вызов: ${cut(frame)}${durPart}`) : `Вызов без контекста${durPart}.`;
    }
    default: {
      const label = event.eventType || name || 'Событие';
      const frame = firstLine(event.context || '');
      const parts = [label];
      if (dur) parts.push(dur);
      if (frame) parts.push(cut(frame, 120));
      return sentence(parts.join(', '));
    }
  }
}

function missingSummary(event: AnnotatedEvent): string {
  const codes = event.parseErrors || [];
  if (codes.includes('orphan_fragment')) {
    const rest = codes.filter((c) => c !== 'orphan_fragment').map((c) => MISSING_TEXT[c] ?? c);
    const tail = rest.length > 0 ? `; не разобрано: ${rest.join(', ')}` : '';
    return `Фрагмент без начала записи: ${MISSING_TEXT.orphan_fragment}${tail}.`;
  }
  const missing = codes.map((c) => MISSING_TEXT[c] ?? c);
  return missing.length > 0
    ? `Запись разобрана не полностью: нет ${missing.join(', ')}.`
    : 'Запись разобрана не полностью.';
}

/** The fields the texts are made of; an event whose fields are all as before keeps its texts. */
const INPUT_FIELDS = [
  'eventName',
  'eventType',
  'fullDate',
  'timeStr',
  'connectId',
  'waitConnections',
  'regions',
  'deadlockIntersections',
  'durationSec',
  'sql',
  'context',
  'rawLog',
  'user',
  'parseIncomplete',
] as const satisfies readonly (keyof AnnotatedEvent)[];

interface Annotation {
  inputs: unknown[];
  parseErrors: string[];
  summary: string;
  aiPrompt: string;
}

// Every redraw annotates the whole selection again; the texts of an unchanged event are reused
// instead of being built anew (which also spares the page the garbage of the old ones).
const annotations = new WeakMap<object, Annotation>();

function sameInputs(event: AnnotatedEvent, known: Annotation): boolean {
  const inputs = known.inputs;
  for (let i = 0; i < INPUT_FIELDS.length; i++) if (event[INPUT_FIELDS[i]] !== inputs[i]) return false;
  const errors = event.parseErrors || [];
  const knownErrors = known.parseErrors;
  if (errors.length !== knownErrors.length) return false;
  for (let i = 0; i < errors.length; i++) if (errors[i] !== knownErrors[i]) return false;
  return true;
}

export function annotateEvent<T extends AnnotatedEvent>(event: T): T {
  const known = annotations.get(event);
  if (known && sameInputs(event, known)) {
    event.summary = known.summary;
    event.aiPrompt = known.aiPrompt;
    return event;
  }
  buildAnnotation(event);
  annotations.set(event, {
    inputs: INPUT_FIELDS.map((field) => event[field]),
    parseErrors: [...(event.parseErrors || [])],
    summary: event.summary,
    aiPrompt: event.aiPrompt,
  });
  return event;
}

function buildAnnotation(event: AnnotatedEvent): void {
  const isOrphan = (event.parseErrors || []).includes('orphan_fragment');
  let summary = isOrphan ? missingSummary(event) : kindSummary(event);
  if (!isOrphan && event.parseIncomplete) summary = `${summary} ${missingSummary(event)}`;
  event.summary = summary;

  const when = event.fullDate || event.timeStr || 'время неизвестно';
  const conn = event.connectId ? `, connectID ${event.connectId}` : '';
  const user = event.user ? `, пользователь ${event.user}` : '';
  const raw = event.rawLog ? `\n\nЗапись журнала:\n${cut(event.rawLog, PROMPT_RAW_LIMIT)}` : '';
  event.aiPrompt =
    `Разбери событие техжурнала ${event.eventName || 'без имени'} (${when}${conn}${user}). ` +
    `Кратко: ${summary} Что стало причиной и что сделать администратору?${raw}`;
}
