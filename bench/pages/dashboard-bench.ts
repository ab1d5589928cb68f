// Benchmark driver: the main page with synthetic events, timed from inside the page.
import pageHtml from '../../index.html?raw';
import { syntheticEvents, type SyntheticOptions } from './synthetic-events';

function mountPageMarkup(): void {
  const body = /<body[^>]*>([\s\S]*)<\/body>/i.exec(pageHtml)?.[1] ?? '';
  document.body.innerHTML = body.replace(/<script[\s\S]*?<\/script>/gi, '');
}

mountPageMarkup();

const [{ getLockIncidents }, store, panel, dashboard] = await Promise.all([
  import('../../engine/lock-incidents'),
  import('../../ingest/event-store'),
  import('../../explore/filter-panel'),
  import('../../explore/dashboard'),
  import('../../ingest/main'),
]);

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// A fixed reference workload (allocate and sort 500 000 small records), timed next to the
// redraw so that results from a busy machine can be read as a ratio.
function reference(): number {
  const t0 = performance.now();
  const rows = Array.from({ length: 500_000 }, (_, i) => ({ key: (i * 2654435761) % 1_000_003, i }));
  rows.sort((a, b) => a.key - b.key);
  return performance.now() - t0;
}

let lastEvents: { key: string; events: ReturnType<typeof syntheticEvents> } | null = null;

async function timeRedraw(count: number, runs: number, options: Partial<SyntheticOptions> & { reuse?: boolean } = {}) {
  const key = JSON.stringify({ count, ...options, reuse: undefined });
  const events = options.reuse && lastEvents?.key === key ? lastEvents.events : syntheticEvents({ count, ...options });
  lastEvents = { key, events };
  store.setAllEvents(events);
  store.setFilteredEvents(events);
  const times: number[] = [];
  const statistics: number[] = [];
  const dashboardTimes: number[] = [];
  const references: number[] = [];
  for (let i = 0; i < runs; i++) {
    references.push(reference());
    const t0 = performance.now();
    dashboard.renderStatistics(events);
    const t1 = performance.now();
    await dashboard.renderDashboard(events);
    const t2 = performance.now();
    times.push(t2 - t0);
    statistics.push(t1 - t0);
    dashboardTimes.push(t2 - t1);
  }
  const chart = store.eventStore.statsChartInstance as unknown as { data: { labels: unknown[] } } | null;
  return {
    count,
    runs,
    times,
    median: median(times),
    statisticsMedian: median(statistics),
    dashboardMedian: median(dashboardTimes),
    referenceMedian: median(references),
    timeChartPoints: chart?.data.labels.length ?? 0,
    incidents: document.querySelectorAll('#lockIncidentsTableBody tr').length,
  };
}

function timeLockIncidents(count: number, runs: number) {
  const events = syntheticEvents({ count, locksOnly: true, seed: 11 });
  const times: number[] = [];
  const references: number[] = [];
  let incidents = 0;
  for (let i = 0; i < runs; i++) {
    references.push(reference());
    const t0 = performance.now();
    incidents = getLockIncidents(events).length;
    times.push(performance.now() - t0);
  }
  return { count, runs, incidents, times, median: median(times), referenceMedian: median(references) };
}

/** Where the dashboard redraw spends its time, step by step (one run). */
async function dashboardPhases(count: number, lockShare?: number) {
  const [{ getFilteredAggregates }, incidents, statistics] = await Promise.all([
    import('../../explore/dashboard/aggregates'),
    import('../../explore/incidents/lock-incidents-table'),
    import('../../explore/dashboard/statistics'),
  ]);
  const events = syntheticEvents({ count, lockShare });
  const phases: Record<string, number> = {};
  let t = performance.now();
  const lap = (name: string) => {
    const now = performance.now();
    phases[name] = now - t;
    t = now;
  };
  const filter = panel.getFilterSpec();
  lap('getFilterSpec');
  const aggregates = getFilteredAggregates(events, filter);
  lap('getFilteredAggregates');
  getLockIncidents(events);
  lap('getLockIncidents alone');
  await incidents.loadLockIncidents(events, filter, aggregates.lockIncidents);
  lap('loadLockIncidents');
  statistics.buildLockTimeline(events);
  lap('buildLockTimeline');
  statistics.computeStatistics(events);
  lap('computeStatistics');
  return phases;
}

/** Loads synthetic events through the page's own refresh, for screenshots. */
function showSynthetic(count: number, options: Partial<SyntheticOptions> = {}) {
  store.setAllEvents(syntheticEvents({ count, ...options }));
  return panel.refreshFiltersAndViews({ useDomFilters: false, skipPersist: true }).length;
}

/**
 * "Применить" on a loaded journal: the synchronous part of the panel's apply (filter,
 * explanations, table, statistics, the start of the dashboard), the first time and again.
 */
function timeApply(count: number, runs: number) {
  store.setAllEvents(syntheticEvents({ count }));
  const times: number[] = [];
  const references: number[] = [];
  for (let i = 0; i < runs; i++) {
    references.push(reference());
    const t0 = performance.now();
    panel.applyPanelFilter();
    times.push(performance.now() - t0);
  }
  return { count, first: times[0], times, repeatMedian: median(times.slice(1)), referenceMedian: median(references) };
}

Object.assign(window, { varnelBench: { timeRedraw, timeLockIncidents, showSynthetic, dashboardPhases, timeApply } });
document.body.dataset.benchReady = '1';
