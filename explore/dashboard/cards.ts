// The six incident cards and the four summary cards.
import { formatDurationShort, formatShortNumber } from '../../engine/format';
import type { FilterPreset } from '../event-filter';
import type { FilteredAggregates } from './aggregates';
import type { SelectionStatistics } from './statistics';

export interface IncidentCard {
  card: string;
  value: string;
  extra: string;
  preset: FilterPreset;
}

export const INCIDENT_CARDS: readonly IncidentCard[] = [
  { card: 'dashCardTtimeout', value: 'dashValTtimeout', extra: 'dashExtraTtimeout', preset: 'TTIMEOUT' },
  { card: 'dashCardTdeadlock', value: 'dashValTdeadlock', extra: 'dashExtraTdeadlock', preset: 'TDEADLOCK' },
  { card: 'dashCardTlockWait', value: 'dashValTlockWait', extra: 'dashExtraTlockWait', preset: 'TLOCK_WAIT' },
  { card: 'dashCardExcp', value: 'dashValExcp', extra: 'dashExtraExcp', preset: 'EXCP' },
  { card: 'dashCardSlowSql', value: 'dashValSlowSql', extra: 'dashExtraSlowSql', preset: 'SLOW_SQL' },
  { card: 'dashCardMaxDuration', value: 'dashValMaxDuration', extra: 'dashExtraMaxDuration', preset: 'MAX_DURATION' },
];

/** Value and extra-line texts of every incident card, by value element id. */
export function incidentCardTexts(a: FilteredAggregates): Record<string, string> {
  return {
    dashValTtimeout: String(a.ttimeout),
    dashExtraTtimeout: 'клик → фильтр',
    dashValTdeadlock: String(a.tdeadlock),
    dashExtraTdeadlock: 'клик → фильтр',
    dashValTlockWait: String(a.tlockWait),
    dashExtraTlockWait: 'TLOCK + WaitConnections',
    dashValExcp: String(a.excp),
    dashExtraExcp: 'клик → фильтр',
    dashValSlowSql: String(a.slowSql),
    dashExtraSlowSql: `≥ ${formatShortNumber(a.slowSqlThresholdSec)} с`,
    dashValMaxDuration: a.maxDuration > 0 ? formatDurationShort(a.maxDuration) : '0',
    dashExtraMaxDuration: a.maxDurationEvent ? `событие: ${a.maxDurationEvent.eventName}` : '',
  };
}

export function summaryTexts(s: SelectionStatistics): Record<string, string> {
  return {
    statTotalEvents: String(s.total),
    statAvgDuration: `${s.avgDuration.toFixed(2)} сек`,
    statEventTypes: String(s.typeCounts.size),
    statEventTypesExtra: s.total > 0 ? `Топ: ${s.topTypes.map(([type, count]) => `${type}: ${count}`).join(', ')}` : '',
    statConcurrentUsersMax: String(s.concurrentUsersMax),
    statConcurrentUsersExtra: s.concurrentUsersMax > 0 && s.peakBucket ? `Пик: ${s.peakBucket.replace('T', ' ')}` : '',
  };
}

export function writeTexts(texts: Record<string, string>): void {
  for (const [id, text] of Object.entries(texts)) {
    const el = document.getElementById(id);
    if (el) el.textContent = text;
  }
}

/** Once at start-up: each card applies its preset on a click, Enter or Space. */
export function wireDashboardCards(apply: (preset: FilterPreset) => unknown): void {
  for (const { card, preset } of INCIDENT_CARDS) {
    const el = document.getElementById(card);
    if (!el) continue;
    if (!el.hasAttribute('tabindex')) el.tabIndex = 0;
    el.setAttribute('role', 'button');
    el.addEventListener('click', () => apply(preset));
    el.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' && event.key !== ' ' && event.key !== 'Spacebar') return;
      event.preventDefault();
      apply(preset);
    });
  }
}
