import { describe, expect, it } from 'vitest';
import {
  completeEventFilter,
  defaultEventFilter,
  eventDatePart,
  eventMinutesOfDay,
  eventTimeBucket,
  filterEvents,
  isSlowSql,
  isTlockWait,
  matchesFilter,
  parseMinutesOfDay,
  type EventFilter,
} from './event-filter';
import { makeEvent } from './journal-event.fixture';

const f = (over: Partial<EventFilter>): EventFilter => ({ ...defaultEventFilter(), ...over });

describe('matchesFilter', () => {
  const cases: [string, Parameters<typeof makeEvent>[0], Partial<EventFilter>, boolean][] = [
    ['no criteria', { eventName: 'CALL' }, {}, true],
    ['date before dateFrom', { fullDate: '2024-05-01 23:59:59.999999' }, { dateFrom: '2024-05-02' }, false],
    ['date on dateFrom', { fullDate: '2024-05-02 00:00:00' }, { dateFrom: '2024-05-02' }, true],
    ['undated event passes date bounds', {}, { dateFrom: '2024-05-02', dateTo: '2024-05-03' }, true],
    ['dateStr used when fullDate empty', { dateStr: '2024-05-04' }, { dateTo: '2024-05-03' }, false],
    ['time inside', { fullDate: '2024-05-01 12:30:00' }, { timeFrom: '12:00', timeTo: '13:00' }, true],
    ['wrapping range rejects timed event', { fullDate: '2024-05-01 23:30:00' }, { timeFrom: '22:00', timeTo: '02:00' }, false],
    ['wrapping range keeps untimed event', { fullDate: '2024-05-01' }, { timeFrom: '22:00', timeTo: '02:00' }, true],
    ['H:MM bound', { fullDate: '2024-05-01 08:59:00' }, { timeFrom: '9:00' }, false],
    ['unparsable bound is no bound', { fullDate: '2024-05-01 08:59:00' }, { timeFrom: 'nine' }, true],
    ['timeStr fallback', { timeStr: '14:05.123456' }, { timeTo: '14:00' }, false],
    ['user exact', { user: 'Иванов' }, { user: 'иванов' }, false],
    ['event types', { eventName: 'EXCP' }, { eventTypes: ['CALL', 'EXCP'] }, true],
    ['event types miss', { eventName: 'TLOCK' }, { eventTypes: ['CALL', 'EXCP'] }, false],
    ['connectId trimmed matches waitConnections', { connectId: '1', waitConnections: '22040277' }, { connectId: '  22040277 ' }, true],
    ['connectId miss', { connectId: '1', waitConnections: '2' }, { connectId: '3' }, false],
    ['lockOnly', { isLockIncident: false }, { lockOnly: true }, false],
    ['minDuration 0 is no criterion', { durationSec: null }, { minDurationSec: 0 }, true],
    ['minDuration rejects missing duration', { durationSec: null }, { minDurationSec: 0.5 }, false],
    ['minDuration below', { durationSec: 0.4 }, { minDurationSec: 0.5 }, false],
    ['blank context needle', { context: '' }, { contextContains: '   ' }, true],
    ['sql needle case-insensitive', { sql: 'SELECT * FROM T' }, { sqlContains: 'select' }, true],
    ['cyrillic context case-insensitive', { context: 'ОбщийМодуль.Проведение' }, { contextContains: 'общиймодуль' }, true],
    ['preset TTIMEOUT', { eventName: 'TLOCK' }, { preset: 'TTIMEOUT' }, false],
    ['preset TLOCK_WAIT empty wait', { eventName: 'TLOCK', waitConnections: '' }, { preset: 'TLOCK_WAIT' }, false],
    ['preset TLOCK_WAIT', { eventName: 'TLOCK', waitConnections: '7' }, { preset: 'TLOCK_WAIT' }, true],
    ['SLOW_SQL exactly 3', { eventName: 'DBMSSQL', durationSec: 3 }, { preset: 'SLOW_SQL' }, true],
    ['SLOW_SQL 2.999', { eventName: 'DBMSSQL', durationSec: 2.999 }, { preset: 'SLOW_SQL' }, false],
    ['SLOW_SQL DBORACLE', { eventName: 'DBORACLE', durationSec: 100 }, { preset: 'SLOW_SQL' }, false],
    ['SLOW_SQL own threshold', { eventName: 'DBPOSTGRS', durationSec: 1.5 }, { preset: 'SLOW_SQL', slowSqlThresholdSec: 1 }, true],
    ['MAX_DURATION rejects nothing per event', { eventName: 'CALL' }, { preset: 'MAX_DURATION' }, true],
  ];
  it.each(cases)('%s', (_name, event, filter, expected) => {
    expect(matchesFilter(makeEvent(event), f(filter))).toBe(expected);
  });

  it('matches everything without a filter', () => {
    expect(matchesFilter(makeEvent({ eventName: 'X' }), null)).toBe(true);
  });
});

describe('filterEvents', () => {
  const events = [
    makeEvent({ eventId: 'a', eventName: 'CALL', durationSec: 12.5 }),
    makeEvent({ eventId: 'b', eventName: 'EXCP', durationSec: 40 }),
    makeEvent({ eventId: 'c', eventName: 'CALL', durationSec: 3 }),
    makeEvent({ eventId: 'd', eventName: 'CALL', durationSec: 12.5 }),
    makeEvent({ eventId: 'e', eventName: 'CALL', durationSec: null }),
  ];
  const ids = (list: { eventId: string }[]) => list.map((e) => e.eventId);

  it('MAX_DURATION keeps every matching event sharing the maximum, never a longer non-matching one', () => {
    expect(ids(filterEvents(events, f({ preset: 'MAX_DURATION', eventTypes: ['CALL'] })))).toEqual(['a', 'd']);
  });

  it('MAX_DURATION with only zero or missing durations returns the matched set', () => {
    const flat = [makeEvent({ eventId: 'x', durationSec: 0 }), makeEvent({ eventId: 'y' })];
    expect(ids(filterEvents(flat, f({ preset: 'MAX_DURATION' })))).toEqual(['x', 'y']);
  });

  it('returns a copy without a filter and leaves the input alone', () => {
    const out = filterEvents(events, null);
    expect(out).not.toBe(events);
    expect(ids(out)).toEqual(ids(events));
    filterEvents(events, f({ eventTypes: ['EXCP'] }));
    expect(events).toHaveLength(5);
  });
});

describe('completeEventFilter', () => {
  it('fills every missing field with its default', () => {
    expect(completeEventFilter({ connectId: '5' })).toEqual({ ...defaultEventFilter(), connectId: '5' });
  });
  it('gives a fresh eventTypes list each time', () => {
    const a = defaultEventFilter();
    a.eventTypes.push('X');
    expect(defaultEventFilter().eventTypes).toEqual([]);
  });
});

describe('predicates', () => {
  it.each([
    [{ eventName: 'TLOCK', waitConnections: '5' }, true],
    [{ eventName: 'TLOCK', waitConnections: '' }, false],
    [{ eventName: 'TTIMEOUT', waitConnections: '5' }, false],
  ])('isTlockWait %o', (event, expected) => {
    expect(isTlockWait(makeEvent(event))).toBe(expected);
  });
  it.each([
    [{ eventName: 'DBMSSQL', durationSec: 3 }, undefined, true],
    [{ eventName: 'DBMSSQL', durationSec: null }, 0, false],
    [{ eventName: 'DBPOSTGRS', durationSec: 2 }, 2, true],
    [{ eventName: 'DB2', durationSec: 50 }, 1, false],
  ])('isSlowSql %o threshold %s', (event, threshold, expected) => {
    expect(isSlowSql(makeEvent(event), threshold)).toBe(expected);
  });
});

describe('dates and times', () => {
  it.each([
    [{ fullDate: '2024-05-01 12:00:00' }, '2024-05-01'],
    [{ fullDate: '2024-05-01\t12:00:00' }, '2024-05-01'],
    [{ fullDate: '2024-5-1 12:00:00' }, '2024-5-1'],
    [{ fullDate: '', dateStr: '2024-05-02' }, '2024-05-02'],
    [{}, ''],
  ])('eventDatePart %o', (event, expected) => {
    expect(eventDatePart(makeEvent(event))).toBe(expected);
  });

  it.each([
    ['12:34', 754],
    ['9:05:10', 545],
    ['', null],
    ['1234', null],
    ['x12:34', null],
  ])('parseMinutesOfDay(%j)', (text, expected) => {
    expect(parseMinutesOfDay(text)).toBe(expected);
  });

  it.each([
    [{ fullDate: '2024-05-01 12:34:56.123456' }, 754],
    [{ fullDate: '12:34:56' }, 754],
    [{ fullDate: '2024-05-01 9:05:00' }, 545],
    [{ fullDate: '2024-05-01 xx:05:00', timeStr: '07:10.000000' }, 430],
    [{ fullDate: '2024-05-01', timeStr: '05:10.000000' }, 310],
    [{ timeStr: '5:10.000000' }, null],
    [{}, null],
  ])('eventMinutesOfDay %o', (event, expected) => {
    expect(eventMinutesOfDay(makeEvent(event))).toBe(expected);
  });

  it.each([
    ['dateTime 12:04:59.999', { dateTime: new Date(Date.UTC(2024, 4, 1, 12, 4, 59, 999)) }, '2024-05-01T12:00'],
    ['dateTime 12:05:00.000', { dateTime: new Date(Date.UTC(2024, 4, 1, 12, 5, 0, 0)) }, '2024-05-01T12:05'],
    ['microseconds in fullDate', { fullDate: '2024-05-01 12:09:59.999999' }, '2024-05-01T12:05'],
    ['unreadable fullDate falls to its hour', { fullDate: '2024-05-01 13:xx' }, '2024-05-01T13:00'],
    ['dateStr and timeStr', { dateStr: '2024-05-01', timeStr: '07:14:00' }, '2024-05-01T07:10'],
    ['invalid dateTime falls through', { dateTime: new Date(NaN), fullDate: '2024-05-01 01:02:03' }, '2024-05-01T01:00'],
    ['nothing to read', { timeStr: '45:31.831006' }, null],
    ['dateTime as ISO text after JSON', { dateTime: '2024-05-01T12:07:00.000Z' }, '2024-05-01T12:05'],
    ['dateTime as a number after JSON', { dateTime: Date.UTC(2024, 4, 1, 12, 7) }, '2024-05-01T12:05'],
    ['leap day', { fullDate: '2024-02-29 23:59:59.999999' }, '2024-02-29T23:55'],
    ['one fraction digit', { fullDate: '2024-05-01 12:09:59.5' }, '2024-05-01T12:05'],
    ['no seconds', { fullDate: '2024-05-01 12:07' }, '2024-05-01T12:05'],
    ['a tab after the date', { fullDate: '2024-05-01\t12:07:00.000' }, '2024-05-01T12:05'],
    ['year below 1000', { fullDate: '0999-05-01 12:07:00' }, '0999-05-01T12:05'],
    ['second 60 falls to its hour', { fullDate: '2024-05-01 12:07:60.000' }, '2024-05-01T12:00'],
    ['text after the time falls to its hour', { fullDate: '2024-05-01 12:07:00.123456 extra' }, '2024-05-01T12:00'],
  ])('eventTimeBucket: %s', (_name, event, expected) => {
    expect(eventTimeBucket(makeEvent(event as never))).toBe(expected);
  });
});
