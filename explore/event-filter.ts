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

/** True when `text` holds YYYY-MM-DD at `from` (digits and dashes only, so no blank in it). */
function isDateAt(text: string, from: number): boolean {
  if (text.length < from + 10) return false;
  for (let i = 0; i < 10; i++) {
    const c = text.charCodeAt(from + i);
    if (i === 4 || i === 7 ? c !== 45 : c < 48 || c > 57) return false;
  }
  return true;
}

function twoDigits(text: string, at: number): number {
  const a = text.charCodeAt(at) - 48;
  const b = text.charCodeAt(at + 1) - 48;
  return a >= 0 && a <= 9 && b >= 0 && b <= 9 ? a * 10 + b : -1;
}

export function eventDatePart(event: Pick<JournalEvent, 'fullDate' | 'dateStr'>): string {
  if (event.fullDate) {
    const full = event.fullDate;
    // The usual "YYYY-MM-DD HH:MM:SS…": the first blank is the one after the date.
    if (full.length > 10 && full.charCodeAt(10) === 32 && isDateAt(full, 0)) return full.slice(0, 10);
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
  const full = event.fullDate;
  if (full && full.length >= 16 && full.charCodeAt(10) === 32 && full.charCodeAt(13) === 58 && isDateAt(full, 0)) {
    // "YYYY-MM-DD HH:MM…": the time part is the second piece and begins with two digits.
    const h = twoDigits(full, 11);
    const m = twoDigits(full, 14);
    if (h >= 0 && m >= 0) return h * 60 + m;
  }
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

/** The filter's own values, read once for a whole pass instead of once per event. */
function compileFilter(filter: EventFilter): (event: FilterEvent) => boolean {
  const { dateFrom, dateTo, user, lockOnly } = filter;
  const checkTime = Boolean(filter.timeFrom || filter.timeTo);
  const from = checkTime ? parseMinutesOfDay(filter.timeFrom) : null;
  const to = checkTime ? parseMinutesOfDay(filter.timeTo) : null;
  const types = filter.eventTypes && filter.eventTypes.length > 0 ? new Set(filter.eventTypes) : null;
  const connectId = (filter.connectId || '').trim();
  const minDuration = typeof filter.minDurationSec === 'number' && filter.minDurationSec > 0 ? filter.minDurationSec : null;
  const contextNeedle = (filter.contextContains || '').trim().toLowerCase();
  const sqlNeedle = (filter.sqlContains || '').trim().toLowerCase();
  return (event) => {
    if (dateFrom || dateTo) {
      const day = eventDatePart(event);
      if (dateFrom && day && day < dateFrom) return false;
      if (dateTo && day && day > dateTo) return false;
    }
    if (from !== null || to !== null) {
      const t = eventMinutesOfDay(event);
      if (t !== null) {
        if (from !== null && t < from) return false;
        if (to !== null && t > to) return false;
      }
    }
    if (user && user !== event.user) return false;
    if (types && !types.has(event.eventName)) return false;
    if (connectId && connectId !== event.connectId && connectId !== event.waitConnections) return false;
    if (lockOnly && !event.isLockIncident) return false;
    if (minDuration !== null && (typeof event.durationSec !== 'number' || event.durationSec < minDuration)) return false;
    if (contextNeedle && !(event.context || '').toLowerCase().includes(contextNeedle)) return false;
    if (sqlNeedle && !(event.sql || '').toLowerCase().includes(sqlNeedle)) return false;
    return presetMatches(event, filter);
  };
}

export function matchesFilter(event: FilterEvent, filter?: EventFilter | null): boolean {
  if (!filter) return true;
  return compileFilter(filter)(event);
}

export function filterEvents<T extends FilterEvent>(events: readonly T[], filter?: EventFilter | null): T[] {
  if (!filter) return events.slice();
  const matches = compileFilter(filter);
  const matched: T[] = [];
  for (let i = 0; i < events.length; i++) if (matches(events[i])) matched.push(events[i]);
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

function daysInMonth(year: number, month: number): number {
  if (month === 2) return year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0) ? 29 : 28;
  return month === 4 || month === 6 || month === 9 || month === 11 ? 30 : 31;
}

/**
 * "YYYY-MM-DD?HH:MM:SS" followed by nothing, or by a dot and at least three digits up to
 * `end` (the separator at 10 is checked by the caller), read by position: the instant in ms,
 * or null for any other shape or a field out of its range, which the general reading decides.
 */
function fixedDateTimeMs(text: string, end: number): number | null {
  if (end !== 19 && (end < 23 || text.charCodeAt(19) !== 46)) return null;
  if (!isDateAt(text, 0) || text.charCodeAt(13) !== 58 || text.charCodeAt(16) !== 58) return null;
  for (let i = 20; i < end; i++) {
    const c = text.charCodeAt(i);
    if (c < 48 || c > 57) return null;
  }
  const year = twoDigits(text, 0) * 100 + twoDigits(text, 2);
  const month = twoDigits(text, 5);
  const day = twoDigits(text, 8);
  const hour = twoDigits(text, 11);
  const minute = twoDigits(text, 14);
  const second = twoDigits(text, 17);
  if (year < 1000 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return null;
  const ms = end === 19 ? 0 : twoDigits(text, 20) * 10 + (text.charCodeAt(22) - 48);
  return Date.UTC(year, month - 1, day, hour, minute, second, ms);
}

/** `dateTime` as an instant: a Date, or, after JSON, a number or ISO text ("…Z" read by position). */
function dateTimeMs(value: unknown): number | null {
  if (value instanceof Date) {
    const ms = value.getTime();
    return Number.isNaN(ms) ? null : ms;
  }
  if (typeof value === 'string' && value.length === 24 && value.charCodeAt(10) === 84 && value.charCodeAt(23) === 90) {
    const ms = fixedDateTimeMs(value, 23);
    if (ms !== null) return ms;
  }
  return validInstant(value);
}

function instantOf(event: Pick<JournalEvent, 'dateTime' | 'fullDate' | 'dateStr' | 'timeStr'>): number | null {
  const fromDateTime = dateTimeMs(event.dateTime);
  if (fromDateTime !== null) return fromDateTime;
  const full = event.fullDate;
  if (full && full.charCodeAt(10) === 32) {
    const ms = fixedDateTimeMs(full, full.length);
    if (ms !== null) return ms;
  }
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

// Keys of the 5-minute steps met so far; a journal spans few of them, so most events find theirs.
const bucketKeys = new Map<number, string | null>();
const BUCKET_KEYS_KEPT = 100_000;

export function eventTimeBucket(event: Pick<JournalEvent, 'dateTime' | 'fullDate' | 'dateStr' | 'timeStr'>): string | null {
  const ms = instantOf(event);
  if (ms === null) return null;
  const step = Math.floor(ms / BUCKET_MS);
  let key = bucketKeys.get(step);
  if (key === undefined) {
    const date = new Date(step * BUCKET_MS);
    key = Number.isNaN(date.getTime()) ? null : date.toISOString().slice(0, 16);
    if (bucketKeys.size >= BUCKET_KEYS_KEPT) bucketKeys.clear();
    bucketKeys.set(step, key);
  }
  return key;
}
