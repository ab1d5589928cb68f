// The one pass behind the summary cards, the time chart and the user table.
import type { JournalEvent } from '../../engine/types';
import { eventTimeBucket, isTlockWait } from '../event-filter';

export const UNKNOWN = 'Неизвестно';

export interface UserStats {
  totalEvents: number;
  excpCount: number;
  sqlCount: number;
  totalDuration: number;
  events: JournalEvent[];
}

export interface TimePoint {
  count: number;
  durationSum: number;
  durationCount: number;
  users: number;
}

export interface SelectionStatistics {
  total: number;
  avgDuration: number;
  typeCounts: Map<string, number>;
  topTypes: Array<[string, number]>;
  concurrentUsersMax: number;
  /** Bucket key (YYYY-MM-DDTHH:MM) of the first bucket that reaches the peak, or null. */
  peakBucket: string | null;
  /** 5-minute points by bucket key, in order of first appearance. */
  points: Map<string, TimePoint>;
  users: Map<string, UserStats>;
}

const BUCKET_MS = 300_000;

/**
 * `eventTimeBucket` with a shortcut for events whose `dateTime` is already an instant: the key
 * is computed once per 5-minute step and reused, instead of once per event.
 */
export function bucketKeyCache(): (event: JournalEvent) => string | null {
  const keys = new Map<number, string | null>();
  // Neighbouring events mostly share their step.
  let lastStep = Number.NaN;
  let lastKey: string | null = null;
  return (event) => {
    const dt = event.dateTime as unknown;
    const ms = dt instanceof Date ? dt.getTime() : typeof dt === 'number' ? dt : Number.NaN;
    if (!Number.isFinite(ms)) return eventTimeBucket(event);
    const step = Math.floor(ms / BUCKET_MS);
    if (step === lastStep) return lastKey;
    let key = keys.get(step);
    if (key === undefined) {
      key = eventTimeBucket(event);
      keys.set(step, key);
    }
    lastStep = step;
    lastKey = key;
    return key;
  };
}

/** A user's counters, and the last bucket whose set of names already holds the user. */
interface UserEntry {
  stats: UserStats;
  bucket: string | null;
}

export function computeStatistics(events: readonly JournalEvent[]): SelectionStatistics {
  const bucketOf = bucketKeyCache();
  let durationSum = 0;
  let durationCount = 0;
  // Counters are objects so that each event costs one lookup per map; maps of numbers follow.
  const typeCounters = new Map<string, { n: number }>();
  const bucketUsers = new Map<string, Set<string>>();
  const points = new Map<string, TimePoint>();
  const userEntries = new Map<string, UserEntry>();
  let lastBucket: string | null = null;
  let lastNames: Set<string> | null = null;
  let lastPoint: TimePoint | null = null;

  for (const event of events) {
    const d = event.durationSec;
    const hasDuration = typeof d === 'number' && d > 0;
    if (hasDuration) {
      durationSum += d;
      durationCount++;
    }
    const type = event.eventType || UNKNOWN;
    const counter = typeCounters.get(type);
    if (counter) counter.n++;
    else typeCounters.set(type, { n: 1 });

    const userName = event.user || UNKNOWN;
    let entry = userEntries.get(userName);
    if (!entry) {
      entry = { stats: { totalEvents: 0, excpCount: 0, sqlCount: 0, totalDuration: 0, events: [] }, bucket: null };
      userEntries.set(userName, entry);
    }
    const stats = entry.stats;
    stats.totalEvents++;
    if (event.eventName === 'EXCP') stats.excpCount++;
    else if (event.eventName === 'DBMSSQL') stats.sqlCount++;
    if (typeof d === 'number' && d !== 0 && Number.isFinite(d)) stats.totalDuration += d;
    stats.events.push(event);

    const bucket = bucketOf(event);
    if (bucket === null) continue;
    if (bucket !== lastBucket) {
      let names = bucketUsers.get(bucket);
      if (!names) bucketUsers.set(bucket, (names = new Set()));
      let point = points.get(bucket);
      if (!point) points.set(bucket, (point = { count: 0, durationSum: 0, durationCount: 0, users: 0 }));
      lastBucket = bucket;
      lastNames = names;
      lastPoint = point;
    }
    if (entry.bucket !== bucket) {
      lastNames!.add(userName);
      entry.bucket = bucket;
    }
    const point = lastPoint!;
    point.count++;
    if (hasDuration) {
      point.durationSum += d;
      point.durationCount++;
    }
  }

  const typeCounts = new Map<string, number>();
  for (const [type, counter] of typeCounters) typeCounts.set(type, counter.n);
  const users = new Map<string, UserStats>();
  for (const [name, entry] of userEntries) users.set(name, entry.stats);

  let concurrentUsersMax = 0;
  let peakBucket: string | null = null;
  for (const [bucket, names] of bucketUsers) {
    const point = points.get(bucket);
    if (point) point.users = names.size;
    if (names.size > concurrentUsersMax) {
      concurrentUsersMax = names.size;
      peakBucket = bucket;
    }
  }

  return {
    total: events.length,
    avgDuration: durationCount > 0 ? durationSum / durationCount : 0,
    typeCounts,
    topTypes: [...typeCounts.entries()].sort((a, b) => b[1] - a[1]).slice(0, 3),
    concurrentUsersMax,
    peakBucket,
    points,
    users,
  };
}

/** Users by `totalEvents`, the busiest first; ties keep the order of first appearance. */
export function sortedUserStats(users: Map<string, UserStats>): Array<[string, UserStats]> {
  return [...users.entries()].sort((a, b) => b[1].totalEvents - a[1].totalEvents);
}

export interface ChartSeries {
  labels: string[];
  counts: number[];
  avgDurations: number[];
  users: number[];
  /** Width of the points: 5-minute, hourly or daily. */
  width: 'minute5' | 'hour' | 'day';
}

export const MAX_FIVE_MINUTE_POINTS = 288;
export const MAX_HOURLY_POINTS = 168;

function mergeBy(points: Array<[string, TimePoint]>, keyLength: number): Array<[string, TimePoint]> {
  const merged = new Map<string, TimePoint>();
  for (const [key, p] of points) {
    const k = key.slice(0, keyLength);
    const m = merged.get(k);
    if (!m) merged.set(k, { ...p });
    else {
      m.count += p.count;
      m.durationSum += p.durationSum;
      m.durationCount += p.durationCount;
      if (p.users > m.users) m.users = p.users;
    }
  }
  return [...merged.entries()];
}

/**
 * Sorted chart points: more than 288 five-minute points are merged by hour; whatever remains
 * above 168 is merged by day, so the chart never gets more than 168 points below a day's width.
 */
export function buildTimeSeries(points: Map<string, TimePoint>): ChartSeries {
  let sorted = [...points.entries()].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
  let width: ChartSeries['width'] = 'minute5';
  if (sorted.length > MAX_FIVE_MINUTE_POINTS) {
    sorted = mergeBy(sorted, 13);
    width = 'hour';
  }
  if (sorted.length > MAX_HOURLY_POINTS) {
    sorted = mergeBy(sorted, 10);
    width = 'day';
  }
  return {
    labels: sorted.map(([key]) => (width === 'day' ? key : key.replace('T', ' '))),
    counts: sorted.map(([, p]) => p.count),
    avgDurations: sorted.map(([, p]) => (p.durationCount > 0 ? p.durationSum / p.durationCount : 0)),
    users: sorted.map(([, p]) => p.users),
    width,
  };
}

export interface LockTimeline {
  labels: string[];
  ttimeout: number[];
  tdeadlock: number[];
  tlockWait: number[];
}

/** Lock events per 5-minute point, never merged. */
export function buildLockTimeline(events: readonly JournalEvent[]): LockTimeline {
  const bucketOf = bucketKeyCache();
  const points = new Map<string, [number, number, number]>();
  for (const event of events) {
    let slot: 0 | 1 | 2;
    if (event.eventName === 'TTIMEOUT') slot = 0;
    else if (event.eventName === 'TDEADLOCK') slot = 1;
    else if (isTlockWait(event)) slot = 2;
    else continue;
    const bucket = bucketOf(event);
    if (bucket === null) continue;
    let point = points.get(bucket);
    if (!point) points.set(bucket, (point = [0, 0, 0]));
    point[slot]++;
  }
  const sorted = [...points.entries()].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
  return {
    labels: sorted.map(([key]) => key.replace('T', ' ')),
    ttimeout: sorted.map(([, p]) => p[0]),
    tdeadlock: sorted.map(([, p]) => p[1]),
    tlockWait: sorted.map(([, p]) => p[2]),
  };
}
