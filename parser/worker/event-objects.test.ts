import { describe, expect, it } from 'vitest';
import {
  addNoiseStats,
  createNoiseStats,
  decodeColumnTexts,
  eventsFromColumns,
  eventsFromJsonChunk,
  FLAG_LOCK_INCIDENT,
  FLAG_PARSE_INCOMPLETE,
  FLAG_REPAIRED_BY_LLM,
  noiseStatsFromJson,
  WIDE_TEXT,
  type RecordColumns,
} from './event-objects';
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

/** A chunk of columns written by hand as the module lays it out. */
function chunkOf(records: { flags: number; errors: string[]; numbers: number[]; texts: string[] }[]): RecordColumns {
  let ascii = '';
  let wide = '';
  const table: number[] = [];
  const numbers: number[] = [];
  for (const record of records) {
    table.push(record.flags, record.errors.length);
    numbers.push(...record.numbers);
    for (const text of [...record.texts, ...record.errors]) {
      if (/^[\x00-\x7f]*$/.test(text)) {
        ascii += text;
        table.push(text.length);
      } else {
        wide += text;
        table.push(text.length + WIDE_TEXT);
      }
    }
  }
  return { ascii, wide, table: Uint32Array.from(table), numbers: Float64Array.from(numbers), records: records.length };
}

const TEXT_KEYS = [
  'dateStr', 'timeStr', 'eventId', 'eventName', 'eventType', 'level', 'user', 'computer', 'application',
  'sql', 'planSQLText', 'context', 'summary', 'aiPrompt', 'fullDate', 'connectId', 'waitConnections',
  'regions', 'locks', 'deadlockIntersections', 'processName', 'sessionId', 'dbms', 'trans', 'sdblFunc',
  'rawLog', 'fileName',
] as const;

describe('eventsFromColumns', () => {
  const texts = (fill: (key: string, index: number) => string) => TEXT_KEYS.map((key, index) => fill(key, index));
  it.each([
    [
      'ASCII texts, numbers, lock flag',
      { flags: FLAG_LOCK_INCIDENT, errors: [], numbers: [1736945134500, 0.002, 1520, 3], texts: texts((key) => `${key}!`) },
      { dateTime: '2025-01-15T12:45:34.500Z', durationSec: 0.002, durationMicros: 1520, rowsAffected: 3, isLockIncident: true, parseIncomplete: false, parseRepairedByLlm: false, parseErrors: [] },
    ],
    [
      'texts outside ASCII, none for every number, parse errors',
      { flags: FLAG_PARSE_INCOMPLETE | FLAG_REPAIRED_BY_LLM, errors: ['orphan_fragment', 'no_дата'], numbers: [NaN, NaN, NaN, NaN], texts: texts((key, index) => (index % 2 ? `Ёж 😀 ${key}` : '')) },
      { dateTime: null, durationSec: null, durationMicros: null, rowsAffected: null, isLockIncident: false, parseIncomplete: true, parseRepairedByLlm: true, parseErrors: ['orphan_fragment', 'no_дата'] },
    ],
  ])('%s: every field in the order of JournalEvent', (_what, record, expected) => {
    const out: JournalEvent[] = [];
    // The record between two others, so that the slices must follow on from each other.
    const other = { flags: 0, errors: ['x'], numbers: [0, 0, 0, 0], texts: texts(() => 'ю') };
    eventsFromColumns(chunkOf([other, record, other]), out);
    expect(out).toHaveLength(3);
    const event = out[1];
    expect(Object.keys(event)).toEqual([
      'dateTime', 'dateStr', 'timeStr', 'eventId', 'eventName', 'eventType', 'level', 'user', 'computer', 'application',
      'durationSec', 'durationMicros', 'sql', 'planSQLText', 'context', 'summary', 'aiPrompt', 'fullDate', 'connectId',
      'waitConnections', 'regions', 'locks', 'deadlockIntersections', 'processName', 'sessionId', 'dbms', 'trans',
      'rowsAffected', 'sdblFunc', 'isLockIncident', 'rawLog', 'fileName', 'parseIncomplete', 'parseErrors', 'parseRepairedByLlm',
    ]);
    const { dateTime, ...rest } = event;
    expect({ ...rest, dateTime: dateTime === null ? null : dateTime.toISOString() }).toEqual({
      ...Object.fromEntries(TEXT_KEYS.map((key, index) => [key, record.texts[index]])),
      ...expected,
    });
    expect(out[0].parseErrors).not.toBe(out[2].parseErrors);
    expect(out[2].rawLog).toBe('ю');
  });

  it.each([
    ['a table longer than its records', (c: RecordColumns) => ({ ...c, table: Uint32Array.from([...c.table, 0]) })],
    ['texts left over', (c: RecordColumns) => ({ ...c, ascii: `${c.ascii}z` })],
  ])('throws when the columns do not add up: %s', (_what, spoil) => {
    const chunk = chunkOf([{ flags: 0, errors: [], numbers: [0, 0, 0, 0], texts: texts(() => 'a') }]);
    expect(() => eventsFromColumns(spoil(chunk), [])).toThrow('Записи модуля разбора не сходятся с их таблицей');
  });

  it('decodes the blobs of a chunk with a leading U+FEFF kept as text', () => {
    const wide = new Uint8Array(new Uint16Array([0xfeff, 0x436]).buffer);
    const ascii = new TextEncoder().encode('ab');
    expect(decodeColumnTexts({ ascii, wide, table: new Uint32Array(0), numbers: new Float64Array(0), records: 0 })).toEqual({ ascii: 'ab', wide: '\ufeffж' });
  });
});
