import { describe, expect, it } from 'vitest';
import type { NoiseStats } from '../engine/types';
import { appendEvents, createEventStore, eventKeyHash, makeEventKey, setAllEvents } from './event-store';
import { makeEvent } from '../explore/journal-event.fixture';

const stats = (kept: number): NoiseStats => ({
  totalParsed: kept,
  kept,
  dropped: 0,
  tlockOk: 0,
  sdblBegin: 0,
  sdblCommit: 0,
  sdblOther: 0,
  sqlFast: 0,
  otherNoise: 0,
});

describe('eventKeyHash', () => {
  it.each([
    ['', '0'],
    ['a', '2p'], // 97
    ['ab', '2e9'], // 97*31+98 = 3105
    ['hello', (99162322).toString(36)],
    ['hello world', (1794106052).toString(36)],
    // its signed 32-bit hash is -2147483648, read back as unsigned
    ['polygenelubricants', (2147483648).toString(36)],
    // UTF-16 code units: a surrogate pair counts as two units
    ['😀', ((0xd83d * 31 + 0xde00) >>> 0).toString(36)],
    ['Ж', (0x416).toString(36)],
  ])('%j → %s', (text, expected) => {
    expect(eventKeyHash(text)).toBe(expected);
  });
});

describe('makeEventKey', () => {
  it.each([
    ['id and raw', { eventId: '45:31.831006-1520', rawLog: 'abc' }, `45:31.831006-1520|${eventKeyHash('abc')}`],
    ['empty raw uses id', { eventId: 'X', rawLog: '' }, `X|${eventKeyHash('X')}`],
    ['nothing', { eventId: '', rawLog: '' }, '|0'],
  ])('%s', (_n, event, expected) => {
    expect(makeEventKey(makeEvent(event))).toBe(expected);
  });

  it('ignores the file name', () => {
    const a = makeEvent({ eventId: 'i', rawLog: 'r', fileName: 'a.log' });
    const b = makeEvent({ eventId: 'i', rawLog: 'r', fileName: 'b.log' });
    expect(makeEventKey(a)).toBe(makeEventKey(b));
  });
});

describe('store', () => {
  it('setAllEvents takes the list itself, keeps duplicates and picks the counters', () => {
    const store = createEventStore();
    const list = Object.assign([makeEvent({ eventId: 'a', rawLog: 'x' }), makeEvent({ eventId: 'a', rawLog: 'x' })], {
      noiseStats: stats(2),
    });
    setAllEvents(list, undefined, store);
    expect(store.allEvents).toBe(list);
    expect(store.allEvents).toHaveLength(2);
    expect(store.eventKeys.size).toBe(1);
    expect(store.lastNoiseStats).toEqual(stats(2));

    setAllEvents([], stats(7), store);
    expect(store.lastNoiseStats).toEqual(stats(7));
    setAllEvents([makeEvent()], null, store);
    expect(store.lastNoiseStats).toEqual(stats(7));
    expect(store.eventKeys).toEqual(new Set(['|0']));
  });

  it('appendEvents adds each key once and returns only the new records', () => {
    const store = createEventStore();
    setAllEvents([makeEvent({ eventId: 'a', rawLog: 'one' })], null, store);
    const again = makeEvent({ eventId: 'a', rawLog: 'one' });
    const sameIdOtherRaw = makeEvent({ eventId: 'a', rawLog: 'two' });
    const twice = makeEvent({ eventId: 'b', rawLog: '' });
    const added = appendEvents([again, sameIdOtherRaw, twice, { ...twice }], store);
    expect(added).toEqual([sameIdOtherRaw, twice]);
    expect(store.allEvents.map((e) => `${e.eventId}:${e.rawLog}`)).toEqual(['a:one', 'a:two', 'b:']);
  });
});
