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

function firstConnection(text: string): string {
  const m = /\d+/.exec(text || '');
  return m ? m[0] : '';
}

interface Draft {
  type: LockIncidentType;
  event: IncidentSource;
  timeMs: number | null;
  index: number;
  victim: string;
  blocker: string;
  regions: string;
}

function draftFor(event: IncidentSource, type: LockIncidentType, index: number): Draft {
  const victim = (event.connectId || '').trim();
  let blocker = firstConnection(event.waitConnections);
  let regions = (event.regions || '').trim();
  if (type === 'TDEADLOCK') {
    const pairs = parseDeadlockIntersections(event.deadlockIntersections);
    const own = pairs.find((p) => p.waiting === victim) ?? pairs.find((p) => p.holding === victim);
    if (!blocker && own) blocker = own.waiting === victim ? own.holding : own.waiting;
    if (!blocker) blocker = pairs.map((p) => p.holding).find((c) => c !== victim) ?? '';
    if (!regions && pairs.length) regions = [...new Set(pairs.map((p) => p.region))].join(',');
    if (!victim && pairs.length) {
      return { type, event, timeMs: eventTimeMs(event), index, victim: pairs[0].waiting, blocker: pairs[0].holding, regions };
    }
  }
  if (blocker === victim) blocker = '';
  return { type, event, timeMs: eventTimeMs(event), index, victim, blocker, regions };
}

interface UserMark {
  timeMs: number | null;
  user: string;
}

// Users seen on each wanted connection, sorted by time (unknown times last, in list order).
function indexConnectionUsers(events: readonly IncidentSource[], wanted: Set<string>): Map<string, UserMark[]> {
  const byConnection = new Map<string, UserMark[]>();
  if (wanted.size === 0) return byConnection;
  for (const e of events) {
    if (!e.user || !e.connectId || !wanted.has(e.connectId)) continue;
    let marks = byConnection.get(e.connectId);
    if (!marks) byConnection.set(e.connectId, (marks = []));
    marks.push({ timeMs: eventTimeMs(e), user: e.user });
  }
  for (const marks of byConnection.values()) {
    if (marks.length > 1) marks.sort(compareMarks);
  }
  return byConnection;
}

function compareMarks(a: UserMark, b: UserMark): number {
  if (a.timeMs === null) return b.timeMs === null ? 0 : 1;
  if (b.timeMs === null) return -1;
  return a.timeMs - b.timeMs;
}

function nearestUser(marks: UserMark[] | undefined, timeMs: number | null): string {
  if (!marks || marks.length === 0) return '';
  if (timeMs === null || marks[0].timeMs === null) return marks[0].user;
  // Binary search among the timed marks (they come first).
  let lo = 0;
  let hi = marks.length;
  while (hi > 0 && marks[hi - 1].timeMs === null) hi--;
  const timedEnd = hi;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if ((marks[mid].timeMs as number) < timeMs) lo = mid + 1;
    else hi = mid;
  }
  if (lo >= timedEnd) return marks[timedEnd - 1].user;
  if (lo === 0) return marks[0].user;
  const before = marks[lo - 1];
  const after = marks[lo];
  return timeMs - (before.timeMs as number) <= (after.timeMs as number) - timeMs ? before.user : after.user;
}

function compareDrafts(a: Draft, b: Draft): number {
  if (a.timeMs !== null && b.timeMs !== null && a.timeMs !== b.timeMs) return a.timeMs - b.timeMs;
  if (a.timeMs === null && b.timeMs !== null) return 1;
  if (a.timeMs !== null && b.timeMs === null) return -1;
  return a.index - b.index;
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
  const drafts: Draft[] = [];
  for (let i = 0; i < events.length; i++) {
    const type = incidentType(events[i]);
    if (type) drafts.push(draftFor(events[i], type, i));
  }
  if (drafts.length === 0) return [];

  const wanted = new Set<string>();
  for (const d of drafts) {
    if (d.blocker) wanted.add(d.blocker);
    if (d.victim && !d.event.user) wanted.add(d.victim);
  }
  const users = indexConnectionUsers(events, wanted);

  drafts.sort(compareDrafts);
  const result: LockIncident[] = new Array(drafts.length);
  for (let n = 0; n < drafts.length; n++) {
    const d = drafts[n];
    const e = d.event;
    const ownUser = e.user || '';
    const duration = typeof e.durationSec === 'number' && Number.isFinite(e.durationSec) ? e.durationSec : null;
    result[n] = {
      id: `${d.type}-${n + 1}-${e.eventId || 'x'}`,
      type: d.type,
      timeStr: e.timeStr || '',
      fullDate: e.fullDate || '',
      victimConnectId: d.victim,
      victimUser: ownUser || (d.victim ? nearestUser(users.get(d.victim), d.timeMs) : ''),
      user: ownUser,
      blockerConnectId: d.blocker,
      blockerUser: d.blocker ? nearestUser(users.get(d.blocker), d.timeMs) : '',
      regions: d.regions,
      locks: e.locks || '',
      waitDurationSec: duration,
    };
  }
  return result;
}
