// The filter panel of the left bar: reading and writing the panel, its option lists, the
// summary badge, and the two redraws every other part of the page calls after a change.
import type { JournalEvent } from '../engine/types';
import { annotateEvent } from '../engine/annotate';
import { hooks } from '../engine/hooks';
import { eventStore, setFilteredEvents } from '../ingest/event-store';
import {
  completeEventFilter,
  defaultEventFilter,
  filterEvents,
  type EventFilter,
  type FilterPreset,
} from './event-filter';
import { refreshRowAnnotations, renderEventsTable } from './events-table';
import { updateWorkspaceLayout } from './workspace-layout';

function input(id: string): HTMLInputElement | null {
  return document.getElementById(id) as HTMLInputElement | null;
}
function select(id: string): HTMLSelectElement | null {
  return document.getElementById(id) as HTMLSelectElement | null;
}

/** Text of a number field: first comma becomes a dot, read from the start; only values above 0 count. */
export function readPositiveNumber(text: string): number | null {
  if (!text) return null;
  const value = Number.parseFloat(text.replace(',', '.'));
  return Number.isFinite(value) && value > 0 ? value : null;
}

const TEXT_FIELDS = [
  ['dateFrom', 'dateFrom'],
  ['dateTo', 'dateTo'],
  ['timeFrom', 'timeFrom'],
  ['timeTo', 'timeTo'],
] as const;

const TRIMMED_FIELDS = [
  ['connectIdFilter', 'connectId'],
  ['contextContainsFilter', 'contextContains'],
  ['sqlContainsFilter', 'sqlContains'],
] as const;

export function getFilterSpec(): EventFilter {
  const filter = defaultEventFilter();
  for (const [id, field] of TEXT_FIELDS) {
    const control = input(id);
    if (control) filter[field] = control.value;
  }
  const user = select('userFilter');
  if (user) filter.user = user.value;
  const types = select('eventTypeFilter');
  if (types) filter.eventTypes = Array.from(types.selectedOptions, (o) => o.value).filter(Boolean);
  for (const [id, field] of TRIMMED_FIELDS) {
    const control = input(id);
    if (control) filter[field] = control.value.trim();
  }
  const lockOnly = input('lockOnlyFilter');
  if (lockOnly) filter.lockOnly = lockOnly.checked;
  const minDuration = input('minDurationFilter');
  if (minDuration) filter.minDurationSec = readPositiveNumber(minDuration.value);
  const threshold = input('slowSqlThreshold');
  const thresholdValue = threshold ? readPositiveNumber(threshold.value) : null;
  if (thresholdValue !== null) filter.slowSqlThresholdSec = thresholdValue;
  return filter;
}

export function syncFilterSpecToDom(filter: EventFilter): void {
  for (const [id, field] of TEXT_FIELDS) {
    const control = input(id);
    if (control) control.value = filter[field] ?? '';
  }
  for (const [id, field] of TRIMMED_FIELDS) {
    const control = input(id);
    if (control) control.value = filter[field] ?? '';
  }
  const minDuration = input('minDurationFilter');
  if (minDuration) minDuration.value = filter.minDurationSec == null ? '' : String(filter.minDurationSec);
  const user = select('userFilter');
  if (user) user.value = filter.user || '';
  const lockOnly = input('lockOnlyFilter');
  if (lockOnly) lockOnly.checked = Boolean(filter.lockOnly);
  const types = select('eventTypeFilter');
  if (types) {
    const wanted = new Set(filter.eventTypes || []);
    for (const option of Array.from(types.options)) option.selected = wanted.has(option.value);
  }
}

const russianCollator = new Intl.Collator('ru');

export function rebuildUserOptions(): void {
  const control = select('userFilter');
  if (!control) return;
  const current = control.value;
  const names = [...eventStore.knownUsers].sort(russianCollator.compare);
  const all = document.createElement('option');
  all.value = '';
  all.textContent = 'Все';
  const options = [all];
  for (const name of names) {
    const option = document.createElement('option');
    option.value = name;
    option.textContent = name;
    options.push(option);
  }
  control.replaceChildren(...options);
  control.value = current && eventStore.knownUsers.has(current) ? current : '';
}

export function rebuildEventTypeOptions(): void {
  const control = select('eventTypeFilter');
  if (!control) return;
  const selected = new Set(Array.from(control.selectedOptions, (o) => o.value));
  const names = new Set<string>();
  for (const event of eventStore.allEvents) if (event.eventName) names.add(event.eventName);
  const options = [...names].sort().map((name) => {
    const option = document.createElement('option');
    option.value = name;
    option.textContent = name;
    option.selected = selected.has(name);
    return option;
  });
  control.replaceChildren(...options);
}

/**
 * Completes a given filter, writes it into the panel and stores the selection; without a filter
 * the panel's own is used and nothing is written back. Redraws nothing.
 */
export function applyFilterSpec(filter?: Partial<EventFilter> | null): JournalEvent[] {
  let applied: EventFilter;
  if (filter) {
    applied = completeEventFilter(filter);
    syncFilterSpecToDom(applied);
  } else {
    applied = getFilterSpec();
  }
  const selection = filterEvents(eventStore.allEvents, applied);
  setFilteredEvents(selection);
  return selection;
}

export interface RefreshOptions {
  filterSpec?: Partial<EventFilter> | null;
  useDomFilters?: boolean;
  resetUsers?: boolean;
  skipPersist?: boolean;
}

function reportViewFailure(what: string) {
  return (error: unknown) => console.error(`${what}:`, error);
}

function drawViews(events: JournalEvent[]): void {
  renderEventsTable(events);
  try {
    hooks.renderStatistics(events);
  } catch (error) {
    reportViewFailure('Статистика')(error);
  }
  try {
    Promise.resolve(hooks.renderDashboard(events)).catch(reportViewFailure('Дашборд'));
  } catch (error) {
    reportViewFailure('Дашборд')(error);
  }
  refreshRowAnnotations().catch(reportViewFailure('Пояснения строк'));
  updateFilterBadge();
}

export function refreshFiltersAndViews(options: RefreshOptions = {}): JournalEvent[] {
  if (options.resetUsers ?? true) {
    eventStore.knownUsers.clear();
    for (const event of eventStore.allEvents) if (event.user) eventStore.knownUsers.add(event.user);
  }
  rebuildUserOptions();
  rebuildEventTypeOptions();
  let selection: JournalEvent[];
  if (options.filterSpec) selection = applyFilterSpec(options.filterSpec);
  else if (options.useDomFilters) selection = applyFilterSpec(getFilterSpec());
  else selection = applyFilterSpec(defaultEventFilter());
  for (const event of selection) annotateEvent(event);
  drawViews(selection);
  updateWorkspaceLayout();
  if (!options.skipPersist) hooks.scheduleWorkspaceSave();
  return selection;
}

/** Redraws every view for the given events (default: the current selection) without filtering. */
export function renderEventViews(events?: JournalEvent[]): void {
  drawViews(events ?? eventStore.filteredEvents);
}

export function applyPreset(preset?: FilterPreset | null, patch: Partial<EventFilter> = {}): JournalEvent[] {
  const filter: EventFilter = { ...getFilterSpec(), ...patch };
  filter.preset = preset ?? patch.preset ?? null;
  if (filter.preset && patch.eventTypes === undefined) filter.eventTypes = [];
  syncFilterSpecToDom(filter);
  return refreshFiltersAndViews({ filterSpec: filter, resetUsers: false });
}

export function buildFilterSummary(filter: EventFilter = getFilterSpec()): string {
  const pieces: string[] = [];
  if (filter.dateFrom || filter.dateTo) pieces.push(`дата ${filter.dateFrom || '…'}–${filter.dateTo || '…'}`);
  if (filter.timeFrom || filter.timeTo) pieces.push(`время ${filter.timeFrom || '…'}–${filter.timeTo || '…'}`);
  if (filter.user) pieces.push(`пользователь: ${filter.user}`);
  if (filter.eventTypes.length > 0) pieces.push(`типы: ${filter.eventTypes.join(', ')}`);
  if (filter.connectId) pieces.push(`connectID: ${filter.connectId}`);
  if (filter.lockOnly) pieces.push('только блокировки');
  if (filter.minDurationSec != null && filter.minDurationSec !== 0) pieces.push(`≥ ${String(filter.minDurationSec)} с`);
  if (filter.contextContains) pieces.push('Context…');
  if (filter.sqlContains) pieces.push('SQL…');
  return pieces.join(' · ');
}

export function updateFilterBadge(): void {
  const badge = document.getElementById('filterActiveBadge');
  if (!badge) return;
  const summary = buildFilterSummary();
  badge.textContent = summary ? `Фильтр: ${summary}` : '';
  badge.hidden = !summary;
}

/** "Применить": the panel's filter without a preset. */
export function applyPanelFilter(): JournalEvent[] {
  return refreshFiltersAndViews({ filterSpec: { ...getFilterSpec(), preset: null }, resetUsers: false });
}

/** "Сбросить": default filter into the panel (the threshold field keeps what was typed) and applied. */
export function resetPanelFilter(): JournalEvent[] {
  syncFilterSpecToDom(defaultEventFilter());
  const user = select('userFilter');
  if (user) user.value = '';
  return refreshFiltersAndViews({ filterSpec: defaultEventFilter(), resetUsers: false });
}
