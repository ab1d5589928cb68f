import { describe, expect, it } from 'vitest';
import { getFilteredAggregates } from './aggregates';
import { makeEvent } from './test-support';

describe('getFilteredAggregates', () => {
  const events = [
    makeEvent({ eventName: 'TTIMEOUT', connectId: '1', waitConnections: '2', durationSec: 20, regions: 'A, B, A' }),
    makeEvent({ eventName: 'TDEADLOCK', connectId: '3', durationSec: 75.26, regions: 'B' }),
    makeEvent({ eventName: 'TLOCK', waitConnections: '5', connectId: '4', durationSec: 75.26 }),
    makeEvent({ eventName: 'TLOCK', waitConnections: '', durationSec: 0.001 }),
    makeEvent({ eventName: 'EXCP', isLockIncident: true, connectId: '9' }),
    makeEvent({ eventName: 'EXCP' }),
    makeEvent({ eventName: 'DBMSSQL', durationSec: 3 }),
    makeEvent({ eventName: 'DBMSSQL', durationSec: 2.5 }),
    makeEvent({ eventName: 'DBPOSTGRS', durationSec: 4 }),
    makeEvent({ eventName: 'DBORACLE', durationSec: 50 }),
  ];

  it('counts by name and by the shared predicates', () => {
    const a = getFilteredAggregates(events, null);
    expect([a.total, a.ttimeout, a.tdeadlock, a.tlockWait, a.excp, a.slowSql, a.slowSqlThresholdSec]).toEqual([10, 1, 1, 1, 2, 2, 3]);
    expect(a.lockIncidents.map((i) => i.type)).toEqual(['TTIMEOUT', 'TDEADLOCK', 'TLOCK_WAIT', 'EXCP']);
  });

  it.each([
    [2.5, 3],
    [3.5, 1],
    [100, 0],
  ])('slow SQL with the filter threshold %s counts %s', (threshold, count) => {
    const a = getFilteredAggregates(events, { slowSqlThresholdSec: threshold });
    expect([a.slowSql, a.slowSqlThresholdSec]).toEqual([count, threshold]);
  });

  it('keeps the first event that has the largest duration', () => {
    const a = getFilteredAggregates(events);
    expect(a.maxDuration).toBe(75.26);
    expect(a.maxDurationEvent).toBe(events[1]);
  });

  it.each([
    ['no durations', [makeEvent({ eventName: 'EXCP' })]],
    ['only zero and negative', [makeEvent({ eventName: 'TLOCK', durationSec: 0 }), makeEvent({ eventName: 'X', durationSec: -1 })]],
    ['no events', []],
  ])('%s: maximum 0 without an event', (_name, list) => {
    const a = getFilteredAggregates(list);
    expect([a.maxDuration, a.maxDurationEvent]).toEqual([0, null]);
  });

  it('splits regions, counts repeats within one event and orders ties by first appearance', () => {
    const a = getFilteredAggregates(events);
    expect([...a.regionCounts]).toEqual([
      ['A', 2],
      ['B', 2],
    ]);
    expect(a.topRegions).toEqual([
      ['A', 2],
      ['B', 2],
    ]);
  });

  it('keeps the 15 largest of 20 regions, ties in order of first appearance', () => {
    const list = [];
    for (let r = 0; r < 20; r++) {
      // region r appears (r % 4) + 1 times
      for (let k = 0; k <= r % 4; k++) list.push(makeEvent({ eventName: 'TLOCK', regions: `R${r}` }));
    }
    const a = getFilteredAggregates(list);
    expect(a.regionCounts.size).toBe(20);
    expect(a.topRegions.map(([r]) => r)).toEqual(['R3', 'R7', 'R11', 'R15', 'R19', 'R2', 'R6', 'R10', 'R14', 'R18', 'R1', 'R5', 'R9', 'R13', 'R17']);
  });

  it('drops empty pieces and trims the others', () => {
    const a = getFilteredAggregates([makeEvent({ eventName: 'TLOCK', regions: ' InfoRg1.DIMS ,, ,Document2' })]);
    expect([...a.regionCounts.keys()]).toEqual(['InfoRg1.DIMS', 'Document2']);
  });
});
