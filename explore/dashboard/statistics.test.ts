import { describe, expect, it } from 'vitest';
import { eventTimeBucket } from '../event-filter';
import { bucketKeyCache, buildLockTimeline, buildTimeSeries, computeStatistics, sortedUserStats, type TimePoint } from './statistics';
import { eventAtMinute, makeEvent } from './test-support';

describe('computeStatistics', () => {
  it('averages positive durations, counts types and finds the three most frequent', () => {
    const s = computeStatistics([
      makeEvent({ eventName: 'DBMSSQL', eventType: 'SQL-запрос', durationSec: 1 }),
      makeEvent({ eventName: 'DBMSSQL', eventType: 'SQL-запрос', durationSec: 0 }),
      makeEvent({ eventName: 'CALL', eventType: 'Вызов', durationSec: 2 }),
      makeEvent({ eventName: 'X', eventType: '' }),
      makeEvent({ eventName: 'TLOCK', eventType: 'TLOCK' }),
      makeEvent({ eventName: 'CALL', eventType: 'Вызов' }),
      makeEvent({ eventName: 'Y', eventType: '' }),
    ]);
    expect(s.total).toBe(7);
    expect(s.avgDuration).toBe(1.5);
    expect(s.typeCounts.size).toBe(4);
    expect(s.topTypes).toEqual([
      ['SQL-запрос', 2],
      ['Вызов', 2],
      ['Неизвестно', 2],
    ]);
  });

  it('has mean 0 and no peak for a selection without durations or dates', () => {
    const s = computeStatistics([makeEvent({ eventName: 'EXCP' }), makeEvent({ eventName: 'EXCP', durationSec: 0 })]);
    expect([s.total, s.avgDuration, s.concurrentUsersMax, s.peakBucket, s.points.size]).toEqual([2, 0, 0, null, 0]);
  });

  it('counts distinct users per 5-minute bucket, unnamed users as one name, first peak bucket wins', () => {
    const s = computeStatistics([
      eventAtMinute(0, { eventName: 'CALL', user: 'A' }),
      eventAtMinute(1, { eventName: 'CALL', user: 'B' }),
      eventAtMinute(2, { eventName: 'CALL', user: '' }),
      eventAtMinute(4, { eventName: 'CALL', user: '' }),
      eventAtMinute(3, { eventName: 'CALL', user: 'A' }),
      eventAtMinute(10, { eventName: 'CALL', user: 'C' }),
      eventAtMinute(11, { eventName: 'CALL', user: 'D' }),
      eventAtMinute(12, { eventName: 'CALL', user: 'E', durationSec: 4 }),
      eventAtMinute(13, { eventName: 'CALL', user: 'E', durationSec: 2 }),
      makeEvent({ eventName: 'CALL', user: 'без даты' }),
    ]);
    expect(s.concurrentUsersMax).toBe(3);
    expect(s.peakBucket).toBe('2025-01-15T00:00');
    expect([...s.points]).toEqual([
      ['2025-01-15T00:00', { count: 5, durationSum: 0, durationCount: 0, users: 3 }],
      ['2025-01-15T00:10', { count: 4, durationSum: 6, durationCount: 2, users: 3 }],
    ]);
  });

  it('counts a user once per bucket when the events go back and forth in time', () => {
    const s = computeStatistics([
      eventAtMinute(0, { eventName: 'CALL', user: 'A' }),
      eventAtMinute(5, { eventName: 'CALL', user: 'A' }),
      eventAtMinute(1, { eventName: 'CALL', user: 'A' }),
      eventAtMinute(6, { eventName: 'CALL', user: 'B' }),
      eventAtMinute(2, { eventName: 'CALL', user: 'B' }),
      eventAtMinute(7, { eventName: 'CALL', user: 'A' }),
      eventAtMinute(3, { eventName: 'CALL', user: 'A' }),
    ]);
    expect([...s.points].map(([key, p]) => [key, p.count, p.users])).toEqual([
      ['2025-01-15T00:00', 4, 2],
      ['2025-01-15T00:05', 3, 2],
    ]);
    expect([s.concurrentUsersMax, s.peakBucket]).toEqual([2, '2025-01-15T00:00']);
    expect([...s.users].map(([name, u]) => [name, u.totalEvents])).toEqual([
      ['A', 5],
      ['B', 2],
    ]);
  });

  it('gathers per-user figures; only DBMSSQL counts as SQL and zero durations are left out', () => {
    const s = computeStatistics([
      makeEvent({ eventName: 'EXCP', user: 'Иванов' }),
      makeEvent({ eventName: 'DBMSSQL', user: 'Петров', durationSec: 1.25 }),
      makeEvent({ eventName: 'DBPOSTGRS', user: 'Петров', durationSec: 0.75 }),
      makeEvent({ eventName: 'DBMSSQL', user: 'Петров', durationSec: 0 }),
      makeEvent({ eventName: 'EXCP', user: '' }),
      makeEvent({ eventName: 'CALL', user: 'Иванов' }),
      makeEvent({ eventName: 'CALL', user: 'Иванов' }),
      makeEvent({ eventName: 'CALL', user: 'Сидоров' }),
      makeEvent({ eventName: 'CALL', user: 'Сидоров' }),
      makeEvent({ eventName: 'CALL', user: 'Сидоров' }),
    ]);
    const rows = sortedUserStats(s.users).map(([name, u]) => [name, u.totalEvents, u.excpCount, u.sqlCount, u.totalDuration, u.events.length]);
    expect(rows).toEqual([
      ['Иванов', 3, 1, 0, 0, 3],
      ['Петров', 3, 0, 2, 2, 3],
      ['Сидоров', 3, 0, 0, 0, 3],
      ['Неизвестно', 1, 1, 0, 0, 1],
    ]);
  });
});

function fivePoints(count: number): Map<string, TimePoint> {
  const points = new Map<string, TimePoint>();
  // inserted newest first to show that the keys are sorted
  for (let i = count - 1; i >= 0; i--) {
    const key = new Date(Date.UTC(2025, 0, 15) + i * 300_000).toISOString().slice(0, 16);
    points.set(key, { count: 1, durationSum: i % 2, durationCount: i % 2, users: i % 7 });
  }
  return points;
}

describe('buildTimeSeries', () => {
  it.each([
    [1, 'minute5', 1, '2025-01-15 00:00'],
    [168, 'minute5', 168, '2025-01-15 00:00'],
    [169, 'day', 1, '2025-01-15'],
    [200, 'day', 1, '2025-01-15'],
    [288, 'day', 1, '2025-01-15'],
    [300, 'hour', 25, '2025-01-15 00'],
    [360, 'hour', 30, '2025-01-15 00'],
    [12 * 24 * 8, 'day', 8, '2025-01-15'],
  ])('%s five-minute points → %s width, %s points, first label %s', (n, width, points, firstLabel) => {
    const s = buildTimeSeries(fivePoints(n));
    expect(s.width).toBe(width);
    expect(s.labels.length).toBe(points);
    expect(s.labels[0]).toBe(firstLabel);
    expect(s.counts.reduce((x, y) => x + y, 0)).toBe(n);
  });

  it('merging adds counts and durations and keeps the largest user value', () => {
    const s = buildTimeSeries(fivePoints(360));
    expect(s.labels[1]).toBe('2025-01-15 01');
    expect(s.counts[1]).toBe(12);
    expect(s.avgDurations[1]).toBe(1); // only the odd points carry a duration of 1
    expect(s.users[1]).toBe(6);
    expect(s.labels.length).toBeLessThanOrEqual(168);
  });

  it('means 0 where a point has no duration', () => {
    const s = buildTimeSeries(new Map([['2025-01-15T10:00', { count: 2, durationSum: 0, durationCount: 0, users: 1 }]]));
    expect(s).toEqual({ labels: ['2025-01-15 10:00'], counts: [2], avgDurations: [0], users: [1], width: 'minute5' });
  });
});

describe('buildLockTimeline', () => {
  it('stacks the three lock kinds per 5-minute point and ignores the rest', () => {
    const t = buildLockTimeline([
      eventAtMinute(7, { eventName: 'TDEADLOCK' }),
      eventAtMinute(1, { eventName: 'TTIMEOUT' }),
      eventAtMinute(2, { eventName: 'TTIMEOUT' }),
      eventAtMinute(3, { eventName: 'TLOCK', waitConnections: '5' }),
      eventAtMinute(3, { eventName: 'TLOCK', waitConnections: '' }),
      eventAtMinute(4, { eventName: 'EXCP', isLockIncident: true }),
      makeEvent({ eventName: 'TTIMEOUT' }),
      eventAtMinute(24 * 60 * 3, { eventName: 'TLOCK', waitConnections: '1' }),
    ]);
    expect(t).toEqual({
      labels: ['2025-01-15 00:00', '2025-01-15 00:05', '2025-01-18 00:00'],
      ttimeout: [2, 0, 0],
      tdeadlock: [0, 1, 0],
      tlockWait: [1, 0, 1],
    });
  });
});

describe('bucketKeyCache', () => {
  it('gives the same key as eventTimeBucket for every kind of date', () => {
    const events = [
      eventAtMinute(0, { eventName: 'A' }),
      eventAtMinute(4.99, { eventName: 'A' }),
      eventAtMinute(5, { eventName: 'A' }),
      makeEvent({ eventName: 'B', dateTime: Date.UTC(2025, 0, 15, 12, 4, 59, 999) as unknown as Date }),
      makeEvent({ eventName: 'C', dateTime: new Date(Number.NaN), fullDate: '2025-01-15 13:07:01.123456' }),
      makeEvent({ eventName: 'D', fullDate: '2024-05-01 13:xx' }),
      makeEvent({ eventName: 'E', dateStr: '2025-01-15', timeStr: '10:02:00.000' }),
      makeEvent({ eventName: 'F' }),
    ];
    const bucketOf = bucketKeyCache();
    for (const event of [...events, ...events]) expect(bucketOf(event)).toBe(eventTimeBucket(event));
    expect(events.map(bucketOf)).toEqual([
      '2025-01-15T00:00',
      '2025-01-15T00:00',
      '2025-01-15T00:05',
      '2025-01-15T12:00',
      '2025-01-15T13:05',
      '2024-05-01T13:00',
      '2025-01-15T10:00',
      null,
    ]);
  });
});
