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

async function timeRedraw(count: number, runs: number, options: Partial<SyntheticOptions> = {}) {
  const events = syntheticEvents({ count, ...options });
  store.setAllEvents(events);
  store.setFilteredEvents(events);
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    dashboard.renderStatistics(events);
    await dashboard.renderDashboard(events);
    times.push(performance.now() - t0);
  }
  const chart = store.eventStore.statsChartInstance as unknown as { data: { labels: unknown[] } } | null;
  return { count, runs, times, median: median(times), timeChartPoints: chart?.data.labels.length ?? 0 };
}

function timeLockIncidents(count: number, runs: number) {
  const events = syntheticEvents({ count, locksOnly: true, seed: 11 });
  const times: number[] = [];
  let incidents = 0;
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    incidents = getLockIncidents(events).length;
    times.push(performance.now() - t0);
  }
  return { count, runs, incidents, times, median: median(times) };
}

/** Loads synthetic events through the page's own refresh, for screenshots. */
function showSynthetic(count: number, options: Partial<SyntheticOptions> = {}) {
  store.setAllEvents(syntheticEvents({ count, ...options }));
  return panel.refreshFiltersAndViews({ useDomFilters: false, skipPersist: true }).length;
}

Object.assign(window, { varnelBench: { timeRedraw, timeLockIncidents, showSynthetic } });
document.body.dataset.benchReady = '1';
