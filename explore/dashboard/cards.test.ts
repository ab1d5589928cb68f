// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import type { FilteredAggregates } from './aggregates';
import { getFilteredAggregates } from './aggregates';
import { incidentCardTexts, summaryTexts, wireDashboardCards } from './cards';
import { computeStatistics } from './statistics';
import { eventAtMinute, makeEvent } from './test-support';

function aggregates(fields: Partial<FilteredAggregates>): FilteredAggregates {
  return { ...getFilteredAggregates([]), ...fields };
}

describe('incident card texts', () => {
  it.each([
    [3, '≥ 3 с'],
    [2.5, '≥ 2.5 с'],
    [0.1, '≥ 0.1 с'],
  ])('threshold %s reads %s', (threshold, text) => {
    expect(incidentCardTexts(aggregates({ slowSqlThresholdSec: threshold })).dashExtraSlowSql).toBe(text);
  });

  it.each([
    [0, null, '0', ''],
    [75.26, 'TTIMEOUT', '75.3 с', 'событие: TTIMEOUT'],
    [1.5, 'DBMSSQL', '1.500 с', 'событие: DBMSSQL'],
  ])('longest %s reads %s', (maxDuration, name, value, extra) => {
    const texts = incidentCardTexts(aggregates({ maxDuration, maxDurationEvent: name ? makeEvent({ eventName: name }) : null }));
    expect([texts.dashValMaxDuration, texts.dashExtraMaxDuration]).toEqual([value, extra]);
  });

  it('writes the counters and the fixed extra lines', () => {
    const texts = incidentCardTexts(aggregates({ ttimeout: 4, tdeadlock: 2, tlockWait: 7, excp: 1, slowSql: 9 }));
    expect(texts).toMatchObject({
      dashValTtimeout: '4',
      dashValTdeadlock: '2',
      dashValTlockWait: '7',
      dashValExcp: '1',
      dashValSlowSql: '9',
      dashExtraTtimeout: 'клик → фильтр',
      dashExtraTlockWait: 'TLOCK + WaitConnections',
    });
  });
});

describe('summary texts', () => {
  it('fills the four cards from the statistics', () => {
    const texts = summaryTexts(
      computeStatistics([
        eventAtMinute(0, { eventName: 'DBMSSQL', eventType: 'SQL-запрос', user: 'A', durationSec: 1 }),
        eventAtMinute(1, { eventName: 'DBMSSQL', eventType: 'SQL-запрос', user: 'B', durationSec: 2.333 }),
        eventAtMinute(7, { eventName: 'CALL', eventType: 'Вызов', user: 'A' }),
      ]),
    );
    expect(texts).toEqual({
      statTotalEvents: '3',
      statAvgDuration: '1.67 сек',
      statEventTypes: '2',
      statEventTypesExtra: 'Топ: SQL-запрос: 2, Вызов: 1',
      statConcurrentUsersMax: '2',
      statConcurrentUsersExtra: 'Пик: 2025-01-15 00:00',
    });
  });

  it.each([
    ['no events', [], { statTotalEvents: '0', statAvgDuration: '0.00 сек', statEventTypesExtra: '', statConcurrentUsersMax: '0', statConcurrentUsersExtra: '' }],
    ['events without dates', [makeEvent({ eventName: 'X' })], { statTotalEvents: '1', statEventTypesExtra: 'Топ: X: 1', statConcurrentUsersMax: '0', statConcurrentUsersExtra: '' }],
  ])('%s', (_name, events, expected) => {
    expect(summaryTexts(computeStatistics(events))).toMatchObject(expected);
  });
});

describe('wireDashboardCards', () => {
  const cards: Array<[string, string]> = [
    ['dashCardTtimeout', 'TTIMEOUT'],
    ['dashCardTdeadlock', 'TDEADLOCK'],
    ['dashCardTlockWait', 'TLOCK_WAIT'],
    ['dashCardExcp', 'EXCP'],
    ['dashCardSlowSql', 'SLOW_SQL'],
    ['dashCardMaxDuration', 'MAX_DURATION'],
  ];

  it.each(cards)('%s applies %s on a click, Enter and Space, suppressing the key default', (id, preset) => {
    document.body.innerHTML = cards.map(([cardId]) => `<div id="${cardId}" tabindex="0" role="button"></div>`).join('');
    const apply = vi.fn();
    wireDashboardCards(apply);
    const card = document.getElementById(id) as HTMLElement;
    card.click();
    const enter = new KeyboardEvent('keydown', { key: 'Enter', cancelable: true });
    const space = new KeyboardEvent('keydown', { key: ' ', cancelable: true });
    const other = new KeyboardEvent('keydown', { key: 'a', cancelable: true });
    card.dispatchEvent(enter);
    card.dispatchEvent(space);
    card.dispatchEvent(other);
    expect(apply.mock.calls).toEqual([[preset], [preset], [preset]]);
    expect([enter.defaultPrevented, space.defaultPrevented, other.defaultPrevented]).toEqual([true, true, false]);
    expect([card.tabIndex, card.getAttribute('role')]).toEqual([0, 'button']);
  });
});
