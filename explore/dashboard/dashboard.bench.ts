// Costs of the dashboard's passes over a large mixed selection, outside the DOM and the charts.
// Run with `npx vitest bench --run explore/dashboard/dashboard.bench.ts`.
import { bench, describe } from 'vitest';
import { syntheticEvents } from '../../bench/pages/synthetic-events';
import { getLockIncidents } from '../../engine/lock-incidents';
import { countRegions, getFilteredAggregates } from './aggregates';
import { buildLockTimeline, computeStatistics } from './statistics';

const N = 200_000;
const events = syntheticEvents({ count: N });

describe(`dashboard passes over ${N} events`, () => {
  bench('computeStatistics', () => {
    computeStatistics(events);
  });
  bench('getFilteredAggregates', () => {
    getFilteredAggregates(events, null);
  });
  bench('getLockIncidents', () => {
    getLockIncidents(events);
  });
  bench('countRegions', () => {
    countRegions(events);
  });
  bench('buildLockTimeline', () => {
    buildLockTimeline(events);
  });
});
