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

/** Users seen on one connection: times ascending (unknown times last), users alongside. */
interface ConnectionUsers {
  times: number[];
  users: string[];
  timed: number;
  sorted: boolean;
}

/**
 * Sorts `times` ascending in place, `users` alongside, equal times keeping their order, by
 * insertion while the list is nearly ordered (journals are written in time order, give or take
 * the records that overlap); gives up and returns false once the shifting costs more than a few
 * moves per element.
 */
function insertionSortNearlyOrdered(times: number[], users: string[]): boolean {
  let budget = 8 * times.length + 64;
  for (let i = 1; i < times.length; i++) {
    const t = times[i];
    if (times[i - 1] <= t) continue;
    const u = users[i];
    let j = i - 1;
    while (j >= 0 && times[j] > t) {
      times[j + 1] = times[j];
      users[j + 1] = users[j];
      j--;
    }
    times[j + 1] = t;
    users[j + 1] = u;
    budget -= i - j;
    if (budget < 0) return false;
  }
  return true;
}

// Users seen on each wanted connection, by time.
function indexConnectionUsers(events: readonly IncidentSource[], wanted: Set<string>): Map<string, ConnectionUsers> {
  const byConnection = new Map<string, ConnectionUsers>();
  if (wanted.size === 0) return byConnection;
  // Entries exist for every wanted connection from the start, so one lookup per event decides.
  for (const connectId of wanted) byConnection.set(connectId, { times: [], users: [], timed: 0, sorted: true });
  const untimed = new Map<string, string[]>();
  for (const e of events) {
    const connectId = e.connectId;
    if (!e.user || !connectId) continue;
    const c = byConnection.get(connectId);
    if (!c) continue;
    const t = eventTimeMs(e);
    if (t === null) {
      const list = untimed.get(connectId);
      if (list) list.push(e.user);
      else untimed.set(connectId, [e.user]);
      continue;
    }
    if (c.sorted && c.times.length > 0 && c.times[c.times.length - 1] > t) c.sorted = false;
    c.times.push(t);
    c.users.push(e.user);
  }
  for (const [connectId, c] of byConnection) {
    if (c.times.length === 0 && !untimed.has(connectId)) {
      byConnection.delete(connectId);
      continue;
    }
    // Journals are mostly written in time order; sort only the connections that are not.
    // A stable sort after a partial insertion sort gives what it would have given at the start.
    if (!c.sorted) {
      if (!insertionSortNearlyOrdered(c.times, c.users)) {
        const order = sortedPositions(c.times);
        c.times = Array.from(order, (i) => c.times[i]);
        c.users = Array.from(order, (i) => c.users[i]);
      }
      c.sorted = true;
    }
    c.timed = c.times.length;
  }
  for (const [connectId, users] of untimed) {
    const c = byConnection.get(connectId);
    if (c) c.users.push(...users);
  }
  return byConnection;
}

function nearestUser(c: ConnectionUsers | undefined, timeMs: number | null): string {
  if (!c || c.users.length === 0) return '';
  if (timeMs === null || c.timed === 0) return c.users[0];
  const times = c.times;
  let lo = 0;
  let hi = c.timed;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (times[mid] < timeMs) lo = mid + 1;
    else hi = mid;
  }
  if (lo >= c.timed) return c.users[c.timed - 1];
  if (lo === 0) return c.users[0];
  return timeMs - times[lo - 1] <= times[lo] - timeMs ? c.users[lo - 1] : c.users[lo];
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
  const sources: IncidentSource[] = [];
  const types: LockIncidentType[] = [];
  for (let i = 0; i < events.length; i++) {
    const type = incidentType(events[i]);
    if (type) {
      sources.push(events[i]);
      types.push(type);
    }
  }
  const count = sources.length;
  if (count === 0) return [];

  const parties: Parties[] = new Array(count);
  const times = new Float64Array(count);
  const wanted = new Set<string>();
  for (let i = 0; i < count; i++) {
    const p = partiesOf(sources[i], types[i]);
    parties[i] = p;
    times[i] = eventTimeMs(sources[i]) ?? Number.NaN;
    if (p.blocker) wanted.add(p.blocker);
    if (p.victim && !sources[i].user) wanted.add(p.victim);
  }
  const users = indexConnectionUsers(events, wanted);
  const order = orderByTime(times, count);

  const result: LockIncident[] = new Array(count);
  for (let n = 0; n < count; n++) {
    const i = order[n];
    const e = sources[i];
    const p = parties[i];
    const t = Number.isNaN(times[i]) ? null : times[i];
    const ownUser = e.user || '';
    const duration = typeof e.durationSec === 'number' && Number.isFinite(e.durationSec) ? e.durationSec : null;
    result[n] = {
      id: `${types[i]}-${n + 1}`,
      type: types[i],
      timeStr: e.timeStr || '',
      fullDate: e.fullDate || '',
      victimConnectId: p.victim,
      victimUser: ownUser || (p.victim ? nearestUser(users.get(p.victim), t) : ''),
      user: ownUser,
      blockerConnectId: p.blocker,
      blockerUser: p.blocker ? nearestUser(users.get(p.blocker), t) : '',
      regions: p.regions,
      locks: e.locks || '',
      waitDurationSec: duration,
    };
  }
  return result;
}
