// The two redraws of the upper half of the main page.
import { labelTopRegions } from '../../engine/regions';
import type { JournalEvent } from '../../engine/types';
import { getFilterSpec } from '../filter-panel';
import { loadLockIncidents } from '../incidents/lock-incidents-table';
import { getFilteredAggregates } from './aggregates';
import { incidentCardTexts, summaryTexts, writeTexts } from './cards';
import { drawLockTimeline, drawTimeChart, drawTopRegions } from './chart-draw';
import { buildLockTimeline, buildTimeSeries, computeStatistics, sortedUserStats } from './statistics';
import { renderUserStatsTable } from './user-table';
import './dashboard.css';

/** Summary cards, the time chart and the user table. */
export function renderStatistics(events: readonly JournalEvent[]): void {
  const stats = computeStatistics(events);
  writeTexts(summaryTexts(stats));
  drawTimeChart(buildTimeSeries(stats.points), stats.typeCounts.size);
  renderUserStatsTable(sortedUserStats(stats.users));
}

let dashboardGeneration = 0;

/**
 * Incident cards, then the lock-incident table, the lock timeline and the top regions.
 * A redraw that a newer one has overtaken while it waited for the engine stops there, so the
 * charts always end with the data of the latest redraw.
 */
export async function renderDashboard(events: readonly JournalEvent[]): Promise<void> {
  const generation = ++dashboardGeneration;
  const filter = getFilterSpec();
  const aggregates = getFilteredAggregates(events, filter);
  writeTexts(incidentCardTexts(aggregates));
  await loadLockIncidents(events, filter, aggregates.lockIncidents);
  if (generation !== dashboardGeneration) return;
  drawLockTimeline(buildLockTimeline(events));
  const labels = await labelTopRegions(aggregates.topRegions);
  if (generation !== dashboardGeneration) return;
  drawTopRegions(labels);
}
