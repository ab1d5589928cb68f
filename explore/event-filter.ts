// The filter record and its matching: pure functions over JournalEvent, shared by the
// filter panel, the dashboard, the chat and the agent tools.
import type { JournalEvent } from '../engine/types';

export type FilterPreset = 'TTIMEOUT' | 'TDEADLOCK' | 'TLOCK_WAIT' | 'EXCP' | 'SLOW_SQL' | 'MAX_DURATION';

export const FILTER_PRESETS: readonly FilterPreset[] = [
  'TTIMEOUT',
  'TDEADLOCK',
  'TLOCK_WAIT',
  'EXCP',
  'SLOW_SQL',
  'MAX_DURATION',
];

/** Slow SQL starts here unless the filter says otherwise. */
export const DEFAULT_SLOW_SQL_THRESHOLD_SEC = 3;

export interface EventFilter {
  dateFrom: string;
  dateTo: string;
  timeFrom: string;
  timeTo: string;
  user: string;
  eventTypes: string[];
  connectId: string;
  lockOnly: boolean;
  minDurationSec: number | null;
  contextContains: string;
  sqlContains: string;
  preset: FilterPreset | null;
  slowSqlThresholdSec: number;
}

export type FilterEvent = Pick<
  JournalEvent,
  | 'fullDate'
  | 'dateStr'
  | 'timeStr'
  | 'dateTime'
  | 'user'
  | 'eventName'
  | 'connectId'
  | 'waitConnections'
  | 'isLockIncident'
  | 'durationSec'
  | 'context'
  | 'sql'
>;

export function defaultEventFilter(): EventFilter {
  return {
    dateFrom: '',
    dateTo: '',
    timeFrom: '',
    timeTo: '',
    user: '',
    eventTypes: [],
    connectId: '',
    lockOnly: false,
    minDurationSec: null,
    contextContains: '',
    sqlContains: '',
    preset: null,
    slowSqlThresholdSec: DEFAULT_SLOW_SQL_THRESHOLD_SEC,
  };
}

/** Every field the partial record carries wins; every missing one takes its default. */
export function completeEventFilter(partial: Partial<EventFilter> | null | undefined): EventFilter {
  const filter = defaultEventFilter();
  if (!partial) return filter;
  const target = filter as unknown as Record<string, unknown>;
  for (const key of Object.keys(filter)) {
    const value = (partial as Record<string, unknown>)[key];
    if (value !== undefined) target[key] = key === 'eventTypes' && Array.isArray(value) ? [...value] : value;
  }
  return filter;
}

export function isTlockWait(event: Pick<JournalEvent, 'eventName' | 'waitConnections'>): boolean {
  return event.eventName === 'TLOCK' && Boolean(event.waitConnections);
}

export function isSlowSql(
  event: Pick<JournalEvent, 'eventName' | 'durationSec'>,
  thresholdSec?: number | null,
): boolean {
  if (event.eventName !== 'DBMSSQL' && event.eventName !== 'DBPOSTGRS') return false;
  const threshold = typeof thresholdSec === 'number' && !Number.isNaN(thresholdSec) ? thresholdSec : DEFAULT_SLOW_SQL_THRESHOLD_SEC;
  return typeof event.durationSec === 'number' && event.durationSec >= threshold;
}

export function eventDatePart(event: Pick<JournalEvent, 'fullDate' | 'dateStr'>): string {
  if (event.fullDate) {
    const blank = event.fullDate.search(/\s/);
    return blank < 0 ? event.fullDate : event.fullDate.slice(0, blank);
  }
  return event.dateStr || '';
}

const LEADING_TIME = /^(\d{1,2}):(\d{2})/;
const LEADING_TIME_TWO_DIGITS = /^(\d{2}):(\d{2})/;

export function parseMinutesOfDay(text: string | null | undefined): number | null {
  if (!text) return null;
  const m = LEADING_TIME.exec(text);
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
}

export function eventMinutesOfDay(event: Pick<JournalEvent, 'fullDate' | 'timeStr'>): number | null {
  if (event.fullDate) {
    const pieces = event.fullDate.split(/\s/);
    const timePart = pieces.length >= 2 ? pieces[1] : pieces[0];
    const minutes = parseMinutesOfDay(timePart);
    if (minutes !== null) return minutes;
  }
  const m = event.timeStr ? LEADING_TIME_TWO_DIGITS.exec(event.timeStr) : null;
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
}

function presetMatches(event: FilterEvent, filter: EventFilter): boolean {
  switch (filter.preset) {
    case 'TTIMEOUT':
    case 'TDEADLOCK':
    case 'EXCP':
      return event.eventName === filter.preset;
    case 'TLOCK_WAIT':
      return isTlockWait(event);
    case 'SLOW_SQL':
      return isSlowSql(event, filter.slowSqlThresholdSec);
    default:
      return true;
  }
}

export function matchesFilter(event: FilterEvent, filter?: EventFilter | null): boolean {
  if (!filter) return true;
  const day = eventDatePart(event);
  if (filter.dateFrom && day && day < filter.dateFrom) return false;
  if (filter.dateTo && day && day > filter.dateTo) return false;

  if (filter.timeFrom || filter.timeTo) {
    const t = eventMinutesOfDay(event);
    if (t !== null) {
      const from = parseMinutesOfDay(filter.timeFrom);
      const to = parseMinutesOfDay(filter.timeTo);
      if (from !== null && t < from) return false;
      if (to !== null && t > to) return false;
    }
  }

  if (filter.user && filter.user !== event.user) return false;
  if (filter.eventTypes && filter.eventTypes.length > 0 && !filter.eventTypes.includes(event.eventName)) return false;

  const connectId = (filter.connectId || '').trim();
  if (connectId && connectId !== event.connectId && connectId !== event.waitConnections) return false;

  if (filter.lockOnly && !event.isLockIncident) return false;

  const minDuration = filter.minDurationSec;
  if (typeof minDuration === 'number' && minDuration > 0) {
    if (typeof event.durationSec !== 'number' || event.durationSec < minDuration) return false;
  }

  const contextNeedle = (filter.contextContains || '').trim().toLowerCase();
  if (contextNeedle && !(event.context || '').toLowerCase().includes(contextNeedle)) return false;
  const sqlNeedle = (filter.sqlContains || '').trim().toLowerCase();
  if (sqlNeedle && !(event.sql || '').toLowerCase().includes(sqlNeedle)) return false;

  return presetMatches(event, filter);
}

export function filterEvents<T extends FilterEvent>(events: readonly T[], filter?: EventFilter | null): T[] {
  if (!filter) return events.slice();
  const matched = events.filter((event) => matchesFilter(event, filter));
  if (filter.preset !== 'MAX_DURATION') return matched;
  let longest = 0;
  for (const event of matched) {
    if (typeof event.durationSec === 'number' && event.durationSec > longest) longest = event.durationSec;
  }
  if (longest <= 0) return matched;
  return matched.filter((event) => typeof event.durationSec === 'number' && event.durationSec >= longest);
}

const BUCKET_MS = 300_000;

function validInstant(value: unknown): number | null {
  if (value instanceof Date) {
    const ms = value.getTime();
    return Number.isNaN(ms) ? null : ms;
  }
  // Records that went through JSON (snapshots, worker copies) may carry the instant as text or a number.
  if (typeof value === 'string' || typeof value === 'number') {
    const ms = new Date(value).getTime();
    return Number.isNaN(ms) ? null : ms;
  }
  return null;
}

function instantOf(event: Pick<JournalEvent, 'dateTime' | 'fullDate' | 'dateStr' | 'timeStr'>): number | null {
  const fromDateTime = validInstant(event.dateTime);
  if (fromDateTime !== null) return fromDateTime;
  if (event.fullDate) {
    const iso = event.fullDate.replace(/\s/, 'T').replace(/\.(\d{3})\d*/, '.$1') + 'Z';
    const parsed = isoUtc(iso);
    if (parsed !== null) return parsed;
    const hour = /(\d{4})-(\d{2})-(\d{2})[ T](\d{2})/.exec(event.fullDate);
    if (hour) {
      const ms = Date.UTC(Number(hour[1]), Number(hour[2]) - 1, Number(hour[3]), Number(hour[4]));
      if (!Number.isNaN(ms)) return ms;
    }
  }
  if (/^\d{4}-\d{2}-\d{2}$/.test(event.dateStr || '') && event.timeStr) {
    return isoUtc(`${event.dateStr}T${event.timeStr}Z`);
  }
  return null;
}

// Date.parse accepts many non-ISO shapes; only a real ISO date-time counts here.
const ISO_UTC = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?Z$/;

function isoUtc(text: string): number | null {
  if (!ISO_UTC.test(text)) return null;
  const ms = Date.parse(text.replace(/(\.\d{3})\d+/, '$1'));
  if (Number.isNaN(ms)) return null;
  // Reject dates that roll over (2024-02-31 and the like).
  return new Date(ms).toISOString().slice(0, 10) === text.slice(0, 10) ? ms : null;
}

export function eventTimeBucket(event: Pick<JournalEvent, 'dateTime' | 'fullDate' | 'dateStr' | 'timeStr'>): string | null {
  const ms = instantOf(event);
  if (ms === null) return null;
  const floored = Math.floor(ms / BUCKET_MS) * BUCKET_MS;
  const date = new Date(floored);
  if (Number.isNaN(date.getTime())) return null;
  return date.toISOString().slice(0, 16);
}
