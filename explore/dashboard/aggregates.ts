// One computation of counters, the longest event, the lock incidents and the lock regions of a
// list of events. Feeds the incident cards and, under the same name, the chat and the agent tools.
import { getLockIncidents, type LockIncident } from '../../engine/lock-incidents';
import { splitRegions } from '../../engine/regions';
import type { JournalEvent } from '../../engine/types';
import { eventStore } from '../../ingest/event-store';
import { DEFAULT_SLOW_SQL_THRESHOLD_SEC, isSlowSql, isTlockWait, type EventFilter } from '../event-filter';

export const TOP_REGIONS_LIMIT = 15;

export interface FilteredAggregates {
  total: number;
  ttimeout: number;
  tdeadlock: number;
  tlockWait: number;
  excp: number;
  slowSql: number;
  slowSqlThresholdSec: number;
  maxDuration: number;
  maxDurationEvent: JournalEvent | null;
  lockIncidents: LockIncident[];
  topRegions: Array<[string, number]>;
  regionCounts: Map<string, number>;
}

export function slowSqlThresholdOf(filter: Partial<EventFilter> | null | undefined): number {
  const value = filter?.slowSqlThresholdSec;
  return typeof value === 'number' && Number.isFinite(value) ? value : DEFAULT_SLOW_SQL_THRESHOLD_SEC;
}

/** Every region piece of the events counted; the largest counts first, ties by first appearance. */
export function countRegions(events: readonly Pick<JournalEvent, 'regions'>[]): Map<string, number> {
  // Counter objects: one lookup per region; the same texts come back again and again, so each
  // distinct text is split once.
  const counters = new Map<string, { n: number }>();
  const pieces = new Map<string, string[]>();
  const add = (region: string) => {
    const counter = counters.get(region);
    if (counter) counter.n++;
    else counters.set(region, { n: 1 });
  };
  for (const event of events) {
    const text = event.regions;
    if (!text) continue;
    if (text.indexOf(',') < 0) {
      // One region: no need to split.
      const region = text.trim();
      if (region) add(region);
      continue;
    }
    let split = pieces.get(text);
    if (!split) pieces.set(text, (split = splitRegions(text)));
    for (const region of split) add(region);
  }
  const counts = new Map<string, number>();
  for (const [region, counter] of counters) counts.set(region, counter.n);
  return counts;
}

export function topCounts<K>(counts: Map<K, number>, limit: number): Array<[K, number]> {
  // Map order is first appearance, and the sort is stable, so ties keep it.
  return [...counts.entries()].sort((a, b) => b[1] - a[1]).slice(0, limit);
}

export function getFilteredAggregates(
  events?: readonly JournalEvent[] | null,
  filter?: Partial<EventFilter> | null,
): FilteredAggregates {
  const list = events ?? eventStore.allEvents;
  const threshold = slowSqlThresholdOf(filter);
  let ttimeout = 0;
  let tdeadlock = 0;
  let tlockWait = 0;
  let excp = 0;
  let slowSql = 0;
  let maxDuration = 0;
  let maxDurationEvent: JournalEvent | null = null;
  for (const event of list) {
    switch (event.eventName) {
      case 'TTIMEOUT':
        ttimeout++;
        break;
      case 'TDEADLOCK':
        tdeadlock++;
        break;
      case 'EXCP':
        excp++;
        break;
      // The shared predicates, asked only for the names they can accept.
      case 'TLOCK':
        if (isTlockWait(event)) tlockWait++;
        break;
      case 'DBMSSQL':
      case 'DBPOSTGRS':
        if (isSlowSql(event, threshold)) slowSql++;
        break;
      default:
        break;
    }
    const d = event.durationSec;
    if (typeof d === 'number' && d > maxDuration) {
      maxDuration = d;
      maxDurationEvent = event;
    }
  }
  const regionCounts = countRegions(list);
  return {
    total: list.length,
    ttimeout,
    tdeadlock,
    tlockWait,
    excp,
    slowSql,
    slowSqlThresholdSec: threshold,
    maxDuration,
    maxDurationEvent,
    lockIncidents: getLockIncidents(list),
    topRegions: topCounts(regionCounts, TOP_REGIONS_LIMIT),
    regionCounts,
  };
}
