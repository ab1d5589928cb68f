// Plugs the dashboard and the lock-incident table into the main page's hooks.
import { registerHook } from '../../engine/hooks';
import { wireLockIncidentsTable } from '../incidents/lock-incidents-table';
import { wireDashboardCards } from './cards';
import { renderDashboard, renderStatistics } from './render';

registerHook('renderStatistics', (events) => renderStatistics(events));
registerHook('renderDashboard', (events) => renderDashboard(events));
registerHook('wireDashboardCards', (apply) => wireDashboardCards((preset) => apply(preset)));
registerHook('wireLockIncidentsTable', (onDoubleClick) => wireLockIncidentsTable(onDoubleClick));

export { getFilteredAggregates, type FilteredAggregates } from './aggregates';
export { renderDashboard, renderStatistics } from './render';
export { wireDashboardCards } from './cards';
export type { UserStats } from './statistics';
