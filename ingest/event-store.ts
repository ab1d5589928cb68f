// The main page's in-memory event store: all events of the current analysis, the current
// selection, the known users, the last noise counters, the chart handles and the key set that
// recognises records appended again.
import type { JournalEvent, NoiseStats } from '../engine/types';

/** Java-style 31 hash over UTF-16 code units, as an unsigned 32-bit number in base 36. */
export function eventKeyHash(text: string): string {
  let hash = 0;
  for (let i = 0; i < text.length; i++) {
    hash = (Math.imul(hash, 31) + text.charCodeAt(i)) | 0;
  }
  return (hash >>> 0).toString(36);
}

export function makeEventKey(event: Pick<JournalEvent, 'eventId' | 'rawLog'>): string {
  const id = event.eventId || '';
  return `${id}|${eventKeyHash(event.rawLog || id || '')}`;
}

/** A chart object of the charting component; only destroy() is needed here. */
export interface ChartHandle {
  destroy(): void;
}

export interface EventStore {
  allEvents: JournalEvent[];
  filteredEvents: JournalEvent[];
  knownUsers: Set<string>;
  lastNoiseStats: NoiseStats | null;
  eventKeys: Set<string>;
  statsChartInstance: ChartHandle | null;
  eventTypeChartInstance: ChartHandle | null;
  lockTimelineChartInstance: ChartHandle | null;
  topRegionsChartInstance: ChartHandle | null;
}

export function createEventStore(): EventStore {
  return {
    allEvents: [],
    filteredEvents: [],
    knownUsers: new Set(),
    lastNoiseStats: null,
    eventKeys: new Set(),
    statsChartInstance: null,
    eventTypeChartInstance: null,
    lockTimelineChartInstance: null,
    topRegionsChartInstance: null,
  };
}

/** The one store of the page. */
export const eventStore: EventStore = createEventStore();

type EventsWithStats = JournalEvent[] & { noiseStats?: NoiseStats };

export function setAllEvents(events: JournalEvent[], stats?: NoiseStats | null, store: EventStore = eventStore): void {
  store.allEvents = events;
  store.eventKeys = new Set(events.map(makeEventKey));
  const attached = (events as EventsWithStats).noiseStats;
  if (stats) store.lastNoiseStats = stats;
  else if (attached) store.lastNoiseStats = attached;
}

/** Appends the records whose key is not yet present; returns exactly those. */
export function appendEvents(events: readonly JournalEvent[], store: EventStore = eventStore): JournalEvent[] {
  const added: JournalEvent[] = [];
  for (const event of events) {
    const key = makeEventKey(event);
    if (store.eventKeys.has(key)) continue;
    store.eventKeys.add(key);
    store.allEvents.push(event);
    added.push(event);
  }
  return added;
}

export function setFilteredEvents(events: JournalEvent[], store: EventStore = eventStore): void {
  store.filteredEvents = events;
}

export function setStatsChartInstance(chart: ChartHandle | null, store: EventStore = eventStore): void {
  store.statsChartInstance = chart;
}
export function setEventTypeChartInstance(chart: ChartHandle | null, store: EventStore = eventStore): void {
  store.eventTypeChartInstance = chart;
}
export function setLockTimelineChartInstance(chart: ChartHandle | null, store: EventStore = eventStore): void {
  store.lockTimelineChartInstance = chart;
}
export function setTopRegionsChartInstance(chart: ChartHandle | null, store: EventStore = eventStore): void {
  store.topRegionsChartInstance = chart;
}
