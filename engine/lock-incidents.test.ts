import { describe, expect, it } from 'vitest';
import { getLockIncidents, parseDeadlockIntersections } from './lock-incidents';
import type { JournalEvent } from './types';
import { makeEvent } from '../explore/dashboard/test-support';

type Ev = Partial<JournalEvent> & { eventName: string };

const ev: (fields: Ev) => JournalEvent = makeEvent;

const at = (hms: string) => ({ fullDate: `2025-01-15 ${hms}`, timeStr: hms.slice(3) });

describe('getLockIncidents', () => {
  it('builds one incident of each kind with victim, culprit, users and wait time', () => {
    const events = [
      ev({ eventName: 'CALL', connectId: '200', user: 'Петров', ...at('10:00:05.000000') }),
      ev({ eventName: 'TTIMEOUT', eventId: 'a', connectId: '100', waitConnections: '200', user: 'Иванов', durationSec: 20.5, regions: 'InfoRg1.DIMS', locks: 'InfoRg1.DIMS Exclusive Fld1=1', ...at('10:00:10.000000') }),
      ev({ eventName: 'TLOCK', eventId: 'b', connectId: '101', waitConnections: '200', durationSec: 1.25, regions: 'AccumRg2.DIMS', ...at('10:00:20.000000') }),
      ev({ eventName: 'CALL', connectId: '101', user: 'Сидоров', ...at('10:00:21.000000') }),
      ev({
        eventName: 'TDEADLOCK',
        eventId: 'c',
        connectId: '300',
        user: 'Смирнов',
        deadlockIntersections: `300 400 InfoRg67265.DIMS Exclusive Fld2373=0 Fld67266="",400 300 InfoRg67265.DIMS Exclusive Fld2373=0 Fld67266=""`,
        ...at('10:00:30.000000'),
      }),
      ev({ eventName: 'CALL', connectId: '400', user: 'Кузнецов', ...at('10:00:31.000000') }),
      ev({ eventName: 'EXCP', eventId: 'd', connectId: '500', user: 'Орлов', isLockIncident: true, context: 'Lock request timeout', ...at('10:00:40.000000') }),
      ev({ eventName: 'EXCP', eventId: 'e', connectId: '501', isLockIncident: false, ...at('10:00:41.000000') }),
      ev({ eventName: 'TLOCK', eventId: 'f', connectId: '102', waitConnections: '', ...at('10:00:42.000000') }),
    ];
    const incidents = getLockIncidents(events);
    expect(incidents.map((i) => [i.type, i.victimConnectId, i.victimUser, i.user, i.blockerConnectId, i.blockerUser, i.regions, i.waitDurationSec])).toEqual([
      ['TTIMEOUT', '100', 'Иванов', 'Иванов', '200', 'Петров', 'InfoRg1.DIMS', 20.5],
      ['TLOCK_WAIT', '101', 'Сидоров', '', '200', 'Петров', 'AccumRg2.DIMS', 1.25],
      ['TDEADLOCK', '300', 'Смирнов', 'Смирнов', '400', 'Кузнецов', 'InfoRg67265.DIMS', null],
      ['EXCP', '500', 'Орлов', 'Орлов', '', '', '', null],
    ]);
    expect(incidents[0].locks).toBe('InfoRg1.DIMS Exclusive Fld1=1');
    expect(incidents[0].timeStr).toBe('00:10.000000');
    expect(incidents[0].fullDate).toBe('2025-01-15 10:00:10.000000');
  });

  it('takes the culprit user from the culprit connection event nearest in time', () => {
    const events = [
      ev({ eventName: 'CALL', connectId: '7', user: 'Ранний', ...at('09:00:00.000000') }),
      ev({ eventName: 'CALL', connectId: '7', user: 'Близкий до', ...at('10:00:08.000000') }),
      ev({ eventName: 'TTIMEOUT', connectId: '1', waitConnections: '7', ...at('10:00:10.000000') }),
      ev({ eventName: 'CALL', connectId: '7', user: 'Близкий после', ...at('10:00:13.000000') }),
      ev({ eventName: 'CALL', connectId: '7', user: 'Поздний', ...at('11:00:00.000000') }),
      ev({ eventName: 'TTIMEOUT', connectId: '2', waitConnections: '7', ...at('10:59:00.000000') }),
      ev({ eventName: 'TTIMEOUT', connectId: '3', waitConnections: '7', ...at('12:00:00.000000') }),
      ev({ eventName: 'TTIMEOUT', connectId: '4', waitConnections: '9', ...at('12:00:00.000000') }),
    ];
    expect(getLockIncidents(events).map((i) => [i.victimConnectId, i.blockerUser])).toEqual([
      ['1', 'Близкий до'],
      ['2', 'Поздний'],
      ['3', 'Поздний'],
      ['4', ''],
    ]);
  });

  // Culprit events written out of time order: a few overlapping records, and the whole list
  // backwards. The culprit user must be the one a plain stable sort by time would find nearest.
  it.each([
    ['a few overlapping records', (i: number) => i * 10_000 + (i % 7 === 3 ? -25_000 : 0) + (i % 5) * 10],
    ['written backwards', (i: number) => (400 - i) * 10_000],
    ['repeated times', (i: number) => Math.floor(i / 4) * 10_000],
  ])('culprit users when the culprit connection is %s', (_name, offsetOf) => {
    const start = Date.UTC(2025, 0, 15, 10);
    const culprit = Array.from({ length: 400 }, (_, i) => ({ t: start + offsetOf(i), user: `Пользователь ${i}` }));
    const events = culprit.map((c) => ev({ eventName: 'CALL', connectId: '7', user: c.user, dateTime: new Date(c.t) }));
    const probes = Array.from({ length: 60 }, (_, k) => start - 30_000 + k * 71_113);
    probes.forEach((t, k) => events.push(ev({ eventName: 'TTIMEOUT', connectId: String(1000 + k), waitConnections: '7', dateTime: new Date(t) })));

    const byTime = culprit.map((c, i) => ({ ...c, i })).sort((a, b) => a.t - b.t || a.i - b.i);
    const nearest = (t: number): string => {
      const after = byTime.findIndex((c) => c.t >= t);
      if (after < 0) return byTime[byTime.length - 1].user;
      if (after === 0) return byTime[0].user;
      return t - byTime[after - 1].t <= byTime[after].t - t ? byTime[after - 1].user : byTime[after].user;
    };
    const found = new Map(getLockIncidents(events).map((i) => [i.victimConnectId, i.blockerUser]));
    expect(probes.map((_t, k) => found.get(String(1000 + k)))).toEqual(probes.map(nearest));
  });

  it('orders by time, keeps list order for equal and missing times, and gives unique ids', () => {
    const events = [
      ev({ eventName: 'TTIMEOUT', eventId: 'same', connectId: '1', waitConnections: '2' }),
      ev({ eventName: 'TTIMEOUT', eventId: 'same', connectId: '3', waitConnections: '4', ...at('10:05:00.000000') }),
      ev({ eventName: 'TDEADLOCK', eventId: 'same', connectId: '5', ...at('10:01:00.000000') }),
      ev({ eventName: 'TLOCK', eventId: 'same', connectId: '6', waitConnections: '7', ...at('10:01:00.000000') }),
      ev({ eventName: 'TTIMEOUT', eventId: 'same', connectId: '8', waitConnections: '9', dateTime: new Date(Date.UTC(2025, 0, 15, 9, 0)) }),
      ev({ eventName: 'TTIMEOUT', eventId: 'same', connectId: '10', waitConnections: '11' }),
    ];
    const incidents = getLockIncidents(events);
    expect(incidents.map((i) => i.victimConnectId)).toEqual(['8', '5', '6', '3', '1', '10']);
    expect(new Set(incidents.map((i) => i.id)).size).toBe(incidents.length);
    expect(getLockIncidents(events)).toEqual(incidents);
  });

  it.each([
    ['a few hours', 3_600_000],
    ['more than twelve days', 86_400_000 * 5],
  ])('sorts shuffled times spread over %s, ties in list order', (_name, step) => {
    const minutes = [7, 3, 9, 3, 0, 5, 9, 1];
    const events = minutes.map((m, i) => ev({ eventName: 'TTIMEOUT', connectId: String(i), waitConnections: '99', dateTime: new Date(Date.UTC(2025, 0, 1) + m * step) }));
    const expected = minutes
      .map((m, i) => [m, i])
      .sort((a, b) => a[0] - b[0] || a[1] - b[1])
      .map(([, i]) => String(i));
    expect(getLockIncidents(events).map((i) => i.victimConnectId)).toEqual(expected);
  });

  it.each([
    ['culprit from the victim intersection', '93318', `93318 93727 InfoRg67265.DIMS Exclusive Fld2373=0 Fld67266="",93727 93318 InfoRg67265.DIMS Exclusive`, '93318', '93727', 'InfoRg67265.DIMS'],
    ['victim named only as holder', '2', `1 2 Document5 Exclusive, 3 1 Reference9.REFLOCK Shared`, '2', '1', 'Document5,Reference9.REFLOCK'],
    ['no own connection: first pair', '', `11 12 AccumRg3.DIMS Exclusive Fld1="a,b"`, '11', '12', 'AccumRg3.DIMS'],
    ['no intersections', '8', '', '8', '', ''],
  ])('deadlock: %s', (_name, connectId, intersections, victim, culprit, regions) => {
    const [incident] = getLockIncidents([ev({ eventName: 'TDEADLOCK', connectId, deadlockIntersections: intersections })]);
    expect([incident.victimConnectId, incident.blockerConnectId, incident.regions]).toEqual([victim, culprit, regions]);
  });

  it('prefers the event Regions over the intersections', () => {
    const [incident] = getLockIncidents([ev({ eventName: 'TDEADLOCK', connectId: '1', regions: 'InfoRg9.DIMS', deadlockIntersections: '1 2 Document5 Exclusive' })]);
    expect(incident.regions).toBe('InfoRg9.DIMS');
  });

  it('never names the victim as its own culprit', () => {
    const [incident] = getLockIncidents([ev({ eventName: 'TLOCK', connectId: '5', waitConnections: '5' })]);
    expect(incident.blockerConnectId).toBe('');
  });

  it.each([[[]], [null], [undefined]])('an empty input %j gives no incidents', (input) => {
    expect(getLockIncidents(input as JournalEvent[] | null | undefined)).toEqual([]);
  });
});

describe('parseDeadlockIntersections', () => {
  it('reads every waiting–holding–region triple, commas inside values included', () => {
    expect(parseDeadlockIntersections(`1 2 InfoRg1.DIMS Exclusive Fld1="x, 3 4 y",5 6 AccumRg2 Shared`)).toEqual([
      { waiting: '1', holding: '2', region: 'InfoRg1.DIMS' },
      { waiting: '5', holding: '6', region: 'AccumRg2' },
    ]);
  });
});
