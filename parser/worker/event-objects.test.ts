import { describe, expect, it } from 'vitest';
import { addNoiseStats, createNoiseStats, eventsFromJsonChunk, noiseStatsFromJson } from './event-objects';
import type { JournalEvent } from '../../engine/types';

describe('eventsFromJsonChunk', () => {
  it('turns comma-joined records into objects with dateTime as a Date or null, appending in order', () => {
    const out: JournalEvent[] = [];
    eventsFromJsonChunk('{"dateTime":1736945134500,"eventId":"a","durationSec":null},{"dateTime":null,"eventId":"b","durationSec":0.002}', out);
    eventsFromJsonChunk('', out);
    eventsFromJsonChunk('{"dateTime":-1000,"eventId":"c","durationSec":1.5}', out);
    expect(out.map((record) => record.eventId)).toEqual(['a', 'b', 'c']);
    expect(out[0].dateTime).toBeInstanceOf(Date);
    expect(out[0].dateTime?.toISOString()).toBe('2025-01-15T12:45:34.500Z');
    expect(out[1].dateTime).toBeNull();
    expect(out[2].dateTime?.getTime()).toBe(-1000);
    expect(out.map((record) => record.durationSec)).toEqual([null, 0.002, 1.5]);
  });

  it('keeps text as written, escapes resolved', () => {
    const out: JournalEvent[] = [];
    eventsFromJsonChunk('{"dateTime":null,"rawLog":"a\\nb\\u0001\\"Иванов\\"\\\\"}', out);
    expect(out[0].rawLog).toBe('a\nb\u0001"Иванов"\\');
  });
});

describe('noise counters', () => {
  it('reads the nine counters in their order and sums them per counter', () => {
    const first = noiseStatsFromJson('{"totalParsed":5,"kept":2,"dropped":3,"tlockOk":1,"sdblBegin":1,"sdblCommit":0,"sdblOther":0,"sqlFast":1,"otherNoise":0}');
    expect(Object.keys(first)).toEqual(['totalParsed', 'kept', 'dropped', 'tlockOk', 'sdblBegin', 'sdblCommit', 'sdblOther', 'sqlFast', 'otherNoise']);
    const sum = addNoiseStats(addNoiseStats(createNoiseStats(), first), { ...first, sdblCommit: 4, dropped: 7, totalParsed: 9 });
    expect(sum).toEqual({ totalParsed: 14, kept: 4, dropped: 10, tlockOk: 2, sdblBegin: 2, sdblCommit: 4, sdblOther: 0, sqlFast: 2, otherNoise: 0 });
  });
});
