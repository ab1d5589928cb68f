import type { JournalEvent } from './types';

export type LockIncidentType = 'TTIMEOUT' | 'TDEADLOCK' | 'TLOCK_WAIT' | 'EXCP';

export interface LockIncident {
  id: string;
  type: LockIncidentType;
  timeStr: string;
  fullDate: string;
  victimConnectId: string;
  victimUser: string;
  user: string;
  blockerConnectId: string;
  blockerUser: string;
  regions: string;
  locks: string;
  waitDurationSec: number | null;
}

type IncidentSource = Pick<
  JournalEvent,
  | 'eventName'
  | 'eventId'
  | 'timeStr'
  | 'fullDate'
  | 'dateTime'
  | 'connectId'
  | 'waitConnections'
  | 'deadlockIntersections'
  | 'user'
  | 'regions'
  | 'locks'
  | 'durationSec'
  | 'isLockIncident'
>;

const FULL_DATE = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,3}))?)?/;

function parseFullDateMs(text: string | undefined | null): number | null {
  if (!text) return null;
  const m = FULL_DATE.exec(text);
  if (!m) return null;
  const ms = m[7] ? Number(m[7].padEnd(3, '0')) : 0;
  const t = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5]), m[6] ? Number(m[6]) : 0, ms);
  return Number.isFinite(t) ? t : null;
}

// Milliseconds since the epoch, or null. `dateTime` is a Date when it comes from the worker,
// a number or an ISO text when it comes back from a saved analysis.
export function eventTimeMs(event: Pick<JournalEvent, 'dateTime' | 'fullDate'>): number | null {
  const dt = event.dateTime as unknown;
  if (dt instanceof Date) {
    const t = dt.getTime();
    if (Number.isFinite(t)) return t;
  } else if (typeof dt === 'number' && Number.isFinite(dt)) {
    return dt;
  } else if (typeof dt === 'string' && dt) {
    const t = Date.parse(dt);
    if (Number.isFinite(t)) return t;
  }
  return parseFullDateMs(event.fullDate);
}

export interface DeadlockPair {
  waiting: string;
  holding: string;
  region: string;
}

// DeadlockConnectionIntersections lists "<waiting> <holding> <region> <mode> <fields…>" per
// conflict, separated by commas; field values may themselves hold commas, so the triples are
// found by their shape, after the quoted values are blanked out, instead of by splitting.
const DEADLOCK_PAIR = /(?:^|[,\s])(\d+)\s+(\d+)\s+([A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z0-9_]+)?)/g;
const QUOTED = /"[^"]*"|'[^']*'/g;

export function parseDeadlockIntersections(text: string): DeadlockPair[] {
  const pairs: DeadlockPair[] = [];
  if (!text) return pairs;
  const bare = text.replace(QUOTED, '""');
  DEADLOCK_PAIR.lastIndex = 0;
  for (let m = DEADLOCK_PAIR.exec(bare); m; m = DEADLOCK_PAIR.exec(bare)) {
    pairs.push({ waiting: m[1], holding: m[2], region: m[3] });
  }
  return pairs;
}

function incidentType(event: IncidentSource): LockIncidentType | null {
  switch (event.eventName) {
    case 'TTIMEOUT':
      return 'TTIMEOUT';
    case 'TDEADLOCK':
      return 'TDEADLOCK';
    case 'TLOCK':
      return event.waitConnections ? 'TLOCK_WAIT' : null;
    case 'EXCP':
      return event.isLockIncident ? 'EXCP' : null;
    default:
      return null;
  }
}

function isDigits(text: string): boolean {
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 48 || c > 57) return false;
  }
  return text.length > 0;
}

function firstConnection(text: string): string {
  if (!text) return '';
  // The parser keeps only all-digit values; anything else is searched for its first number.
  if (isDigits(text)) return text;
  const m = /\d+/.exec(text);
  return m ? m[0] : '';
}

/** Victim, culprit and regions of one lock event. */
interface Parties {
  victim: string;
  blocker: string;
  regions: string;
}

function partiesOf(event: IncidentSource, type: LockIncidentType): Parties {
  const connectId = event.connectId || '';
  const victim = isDigits(connectId) ? connectId : connectId.trim();
  let blocker = firstConnection(event.waitConnections);
  let regions = event.regions || '';
  if (regions && (regions.charCodeAt(0) <= 32 || regions.charCodeAt(regions.length - 1) <= 32)) regions = regions.trim();
  if (type === 'TDEADLOCK') {
    const pairs = parseDeadlockIntersections(event.deadlockIntersections);
    const own = pairs.find((p) => p.waiting === victim) ?? pairs.find((p) => p.holding === victim);
    if (!blocker && own) blocker = own.waiting === victim ? own.holding : own.waiting;
    if (!blocker) blocker = pairs.map((p) => p.holding).find((c) => c !== victim) ?? '';
    if (!regions && pairs.length) regions = [...new Set(pairs.map((p) => p.region))].join(',');
    if (!victim && pairs.length) return { victim: pairs[0].waiting, blocker: pairs[0].holding, regions };
  }
  if (blocker === victim) blocker = '';
  return { victim, blocker, regions };
}

/**
 * Positions of the given times in ascending order, equal times in list order. Integer times
 * within a span of 2^30 ms (12 days), at most 2^22 of them, are packed with their position
 * into one exactly representable number and sorted natively; others take the comparator.
 */
function sortedPositions(times: ArrayLike<number>): Uint32Array {
  const count = times.length;
  const order = new Uint32Array(count);
  let min = Infinity;
  let max = -Infinity;
  let integral = true;
  for (let i = 0; i < count; i++) {
    const t = times[i];
    if (t < min) min = t;
    if (t > max) max = t;
    if (!Number.isInteger(t)) integral = false;
  }
  if (integral && count < 2 ** 22 && max - min < 2 ** 30) {
    const keys = new Float64Array(count);
    for (let i = 0; i < count; i++) keys[i] = (times[i] - min) * 2 ** 22 + i;
    keys.sort();
    for (let k = 0; k < count; k++) order[k] = keys[k] % 2 ** 22;
    return order;
  }
  const idx = Array.from({ length: count }, (_, i) => i);
  idx.sort((a, b) => times[a] - times[b] || a - b);
  order.set(idx);
  return order;
}

/**
 * Users seen on the connections that incidents ask about, without an object per connection:
 * the entries of connection c are `at[c]` to `at[c] + count[c]`, the first `timed[c]` of them
 * ascending by time (equal times in list order), then the untimed ones in list order; each
 * entry is the position of its event in the list, its time alongside.
 */
interface ConnectionIndex {
  events: readonly IncidentSource[];
  at: Int32Array;
  count: Int32Array;
  timed: Int32Array;
  times: Float64Array;
  positions: Int32Array;
}

/**
 * Sorts a range of `times` ascending in place, `positions` alongside, equal times keeping their
 * order, by insertion while the range is nearly ordered (journals are written in time order,
 * give or take the records that overlap); gives up and returns false once the shifting costs
 * more than a few moves per element.
 */
function insertionSortNearlyOrdered(times: Float64Array, positions: Int32Array, from: number, to: number): boolean {
  let budget = 8 * (to - from) + 64;
  for (let i = from + 1; i < to; i++) {
    const t = times[i];
    if (times[i - 1] <= t) continue;
    const p = positions[i];
    let j = i - 1;
    while (j >= from && times[j] > t) {
      times[j + 1] = times[j];
      positions[j + 1] = positions[j];
      j--;
    }
    times[j + 1] = t;
    positions[j + 1] = p;
    budget -= i - j;
    if (budget < 0) return false;
  }
  return true;
}

function sortRange(times: Float64Array, positions: Int32Array, from: number, to: number): void {
  // A stable sort after a partial insertion sort gives what it would have given at the start.
  if (insertionSortNearlyOrdered(times, positions, from, to)) return;
  const rangeTimes = times.slice(from, to);
  const rangePositions = positions.slice(from, to);
  const order = sortedPositions(rangeTimes);
  for (let k = 0; k < order.length; k++) {
    times[from + k] = rangeTimes[order[k]];
    positions[from + k] = rangePositions[order[k]];
  }
}

/**
 * Lays out the users of the wanted connections (`wanted[c]` set) from the per-event connection
 * numbers (`eventConnection`, -1 for events without a user or a connection) and times (NaN when
 * unknown); reads no event objects.
 */
function indexConnectionUsers(
  events: readonly IncidentSource[],
  eventConnection: Int32Array,
  eventTime: Float64Array,
  wanted: Uint8Array,
): ConnectionIndex {
  const connections = wanted.length;
  const count = new Int32Array(connections);
  const timed = new Int32Array(connections);
  for (let i = 0; i < eventConnection.length; i++) {
    const c = eventConnection[i];
    if (c < 0 || wanted[c] === 0) continue;
    count[c]++;
    if (!Number.isNaN(eventTime[i])) timed[c]++;
  }
  const at = new Int32Array(connections);
  let total = 0;
  for (let c = 0; c < connections; c++) {
    at[c] = total;
    total += count[c];
  }
  const times = new Float64Array(total);
  const positions = new Int32Array(total);
  const nextTimed = at.slice();
  const nextUntimed = new Int32Array(connections);
  for (let c = 0; c < connections; c++) nextUntimed[c] = at[c] + timed[c];
  const unsorted = new Uint8Array(connections);
  for (let i = 0; i < eventConnection.length; i++) {
    const c = eventConnection[i];
    if (c < 0 || wanted[c] === 0) continue;
    const t = eventTime[i];
    if (Number.isNaN(t)) {
      positions[nextUntimed[c]++] = i;
      continue;
    }
    const k = nextTimed[c]++;
    if (k > at[c] && times[k - 1] > t) unsorted[c] = 1;
    times[k] = t;
    positions[k] = i;
  }
  // Journals are mostly written in time order; sort only the connections that are not.
  for (let c = 0; c < connections; c++) if (unsorted[c]) sortRange(times, positions, at[c], at[c] + timed[c]);
  return { events, at, count, timed, times, positions };
}

function nearestUser(index: ConnectionIndex, c: number | undefined, timeMs: number | null): string {
  if (c === undefined || index.count[c] === 0) return '';
  const from = index.at[c];
  const timed = index.timed[c];
  const userAt = (k: number) => index.events[index.positions[k]].user;
  if (timeMs === null || timed === 0) return userAt(from);
  const times = index.times;
  const end = from + timed;
  let lo = from;
  let hi = end;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (times[mid] < timeMs) lo = mid + 1;
    else hi = mid;
  }
  if (lo >= end) return userAt(end - 1);
  if (lo === from) return userAt(from);
  return timeMs - times[lo - 1] <= times[lo] - timeMs ? userAt(lo - 1) : userAt(lo);
}

/** Incident order: by time, equal times in list order, events without a time last in list order. */
function orderByTime(times: Float64Array, count: number): Uint32Array {
  const timedAt: number[] = [];
  const timedTimes: number[] = [];
  let sorted = true;
  for (let i = 0; i < count; i++) {
    const t = times[i];
    if (Number.isNaN(t)) continue;
    if (timedTimes.length > 0 && timedTimes[timedTimes.length - 1] > t) sorted = false;
    timedAt.push(i);
    timedTimes.push(t);
  }
  const order = new Uint32Array(count);
  let n = 0;
  if (sorted) for (const i of timedAt) order[n++] = i;
  else for (const k of sortedPositions(timedTimes)) order[n++] = timedAt[k];
  for (let i = 0; i < count; i++) if (Number.isNaN(times[i])) order[n++] = i;
  return order;
}

/**
 * Lock incidents of a list of events, oldest first (events without a time keep their list
 * order after the timed ones). Victim is the event's own connection; the culprit is the
 * connection it waited for, or for a deadlock the other side of the victim's intersection.
 * Users of connections whose own event carries none are taken from the events of that
 * connection nearest in time.
 */
export function getLockIncidents(events: readonly IncidentSource[] | null | undefined): LockIncident[] {
  if (!events || events.length === 0) return [];
  // One pass over the event objects: the incident sources, and for every event with a user and
  // a connection, the connection's number and the event's time.
  const sourceAt: number[] = [];
  const types: LockIncidentType[] = [];
  const connectionNumbers = new Map<string, number>();
  const eventConnection = new Int32Array(events.length);
  const eventTime = new Float64Array(events.length);
  for (let i = 0; i < events.length; i++) {
    const e = events[i];
    const type = incidentType(e);
    if (type) {
      sourceAt.push(i);
      types.push(type);
    }
    const connectId = e.connectId;
    if (!e.user || !connectId) {
      eventConnection[i] = -1;
      continue;
    }
    let c = connectionNumbers.get(connectId);
    if (c === undefined) connectionNumbers.set(connectId, (c = connectionNumbers.size));
    eventConnection[i] = c;
    eventTime[i] = eventTimeMs(e) ?? Number.NaN;
  }
  const count = sourceAt.length;
  if (count === 0) return [];

  const parties: Parties[] = new Array(count);
  const times = new Float64Array(count);
  const wanted = new Uint8Array(connectionNumbers.size);
  const want = (connectId: string) => {
    const c = connectionNumbers.get(connectId);
    if (c !== undefined) wanted[c] = 1;
  };
  for (let k = 0; k < count; k++) {
    const at = sourceAt[k];
    const e = events[at];
    const p = partiesOf(e, types[k]);
    parties[k] = p;
    times[k] = eventConnection[at] >= 0 ? eventTime[at] : (eventTimeMs(e) ?? Number.NaN);
    if (p.blocker) want(p.blocker);
    if (p.victim && !e.user) want(p.victim);
  }
  const users = indexConnectionUsers(events, eventConnection, eventTime, wanted);
  const order = orderByTime(times, count);

  const result: LockIncident[] = new Array(count);
  for (let n = 0; n < count; n++) {
    const k = order[n];
    const e = events[sourceAt[k]];
    const p = parties[k];
    const t = Number.isNaN(times[k]) ? null : times[k];
    const ownUser = e.user || '';
    const duration = typeof e.durationSec === 'number' && Number.isFinite(e.durationSec) ? e.durationSec : null;
    result[n] = {
      id: `${types[k]}-${n + 1}`,
      type: types[k],
      timeStr: e.timeStr || '',
      fullDate: e.fullDate || '',
      victimConnectId: p.victim,
      victimUser: ownUser || (p.victim ? nearestUser(users, connectionNumbers.get(p.victim), t) : ''),
      user: ownUser,
      blockerConnectId: p.blocker,
      blockerUser: p.blocker ? nearestUser(users, connectionNumbers.get(p.blocker), t) : '',
      regions: p.regions,
      locks: e.locks || '',
      waitDurationSec: duration,
    };
  }
  return result;
}
