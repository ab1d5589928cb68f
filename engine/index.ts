export { invoke, isCommandOffered, isInsideHost } from './bridge';
export { getLockIncidents, type LockIncident, type LockIncidentType } from './lock-incidents';
export { describeRegions, labelTopRegions, setRegionNameResolver, type RegionText, type TopRegionLabel } from './regions';
export { formatDurationShort } from './format';
export { parseLogFiles } from './parse-run';
