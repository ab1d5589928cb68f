// Records and counters as the engine module writes them (columns, or JSON) turned into the
// pages' objects.
import type { JournalEvent, NoiseStats } from '../../engine/types';

type WireEvent = Omit<JournalEvent, 'dateTime'> & { dateTime: number | Date | null };

/**
 * Appends the records of one chunk (JSON objects joined by commas) to `out`; `dateTime`, written
 * as milliseconds since the epoch, becomes a Date.
 */
export function eventsFromJsonChunk(chunk: string, out: JournalEvent[]): void {
  if (chunk.length === 0) return;
  const records = JSON.parse(`[${chunk}]`) as WireEvent[];
  for (const record of records) {
    if (typeof record.dateTime === 'number') record.dateTime = new Date(record.dateTime);
    out.push(record as JournalEvent);
  }
}

/** The records of one chunk of columns as the engine module writes them. */
export interface ColumnChunk {
  /** ASCII. */
  ascii: Uint8Array;
  /** UTF-16, little-endian. */
  wide: Uint8Array;
  table: Uint32Array;
  numbers: Float64Array;
  records: number;
}

// A U+FEFF that opens a blob is text, not a byte-order mark.
const asciiDecoder = new TextDecoder('utf-8', { ignoreBOM: true });
const wideDecoder = new TextDecoder('utf-16le', { ignoreBOM: true });

/** The texts of a chunk's two blobs. */
export function decodeColumnTexts(chunk: ColumnChunk): { ascii: string; wide: string } {
  return { ascii: asciiDecoder.decode(chunk.ascii), wide: wideDecoder.decode(chunk.wide) };
}

/** Appends the records of one chunk to `out`, decoding each of its two blobs once. */
export function eventsFromColumnChunk(chunk: ColumnChunk, out: JournalEvent[]): void {
  eventsFromColumns(
    {
      ...decodeColumnTexts(chunk),
      table: chunk.table,
      numbers: chunk.numbers,
      records: chunk.records,
    },
    out,
  );
}

/** The buffers of chunks that a message can hand over instead of copying. */
export function columnBuffers(chunks: readonly RecordColumns[]): ArrayBuffer[] {
  const buffers: ArrayBuffer[] = [];
  for (const chunk of chunks) {
    for (const part of [chunk.table, chunk.numbers]) {
      if (part.buffer instanceof ArrayBuffer && !buffers.includes(part.buffer)) buffers.push(part.buffer);
    }
  }
  return buffers;
}

/** The records of one chunk of columns with its blobs decoded. */
export interface RecordColumns {
  /** The text fields that are all ASCII, one after another. */
  ascii: string;
  /** The other text fields, one after another. */
  wide: string;
  /**
   * Per record: flags, number of parse errors, then the UTF-16 length of each text field in the
   * order of `JournalEvent` and of each parse error's code; WIDE_TEXT set when the text is in
   * `wide`.
   */
  table: Uint32Array;
  /** Per record: dateTime, durationSec, durationMicros, rowsAffected; NaN for none. */
  numbers: Float64Array;
  records: number;
}

export const WIDE_TEXT = 0x80000000;
export const FLAG_LOCK_INCIDENT = 1;
export const FLAG_PARSE_INCOMPLETE = 2;
export const FLAG_REPAIRED_BY_LLM = 4;

function numberOrNull(value: number): number | null {
  return value === value ? value : null;
}

/**
 * Appends the records of one chunk of columns to `out`. Every text is a slice of one of the two
 * blobs, so each blob is decoded once for the whole chunk. Throws when the table does not add up
 * to the blobs.
 */
export function eventsFromColumns(columns: RecordColumns, out: JournalEvent[]): void {
  const { ascii, wide, table, numbers, records } = columns;
  let t = 0;
  let a = 0;
  let w = 0;
  const text = (): string => {
    const entry = table[t++];
    if (entry === 0) return '';
    if (entry >= WIDE_TEXT) {
      const end = w + (entry - WIDE_TEXT);
      const value = wide.slice(w, end);
      w = end;
      return value;
    }
    const end = a + entry;
    const value = ascii.slice(a, end);
    a = end;
    return value;
  };
  for (let r = 0; r < records; r++) {
    const flags = table[t++];
    const errorCount = table[t++];
    const n = r * 4;
    const dateTime = numbers[n];
    const record: JournalEvent = {
      dateTime: dateTime === dateTime ? new Date(dateTime) : null,
      dateStr: text(),
      timeStr: text(),
      eventId: text(),
      eventName: text(),
      eventType: text(),
      level: text(),
      user: text(),
      computer: text(),
      application: text(),
      durationSec: numberOrNull(numbers[n + 1]),
      durationMicros: numberOrNull(numbers[n + 2]),
      sql: text(),
      planSQLText: text(),
      context: text(),
      summary: text(),
      aiPrompt: text(),
      fullDate: text(),
      connectId: text(),
      waitConnections: text(),
      regions: text(),
      locks: text(),
      deadlockIntersections: text(),
      processName: text(),
      sessionId: text(),
      dbms: text(),
      trans: text(),
      rowsAffected: numberOrNull(numbers[n + 3]),
      sdblFunc: text(),
      isLockIncident: (flags & FLAG_LOCK_INCIDENT) !== 0,
      rawLog: text(),
      fileName: text(),
      parseIncomplete: (flags & FLAG_PARSE_INCOMPLETE) !== 0,
      parseErrors: [],
      parseRepairedByLlm: (flags & FLAG_REPAIRED_BY_LLM) !== 0,
    };
    for (let e = 0; e < errorCount; e++) record.parseErrors.push(text());
    out.push(record);
  }
  if (t !== table.length || a !== ascii.length || w !== wide.length) {
    throw new Error('Записи модуля разбора не сходятся с их таблицей');
  }
}

export const NOISE_COUNTERS = [
  'totalParsed',
  'kept',
  'dropped',
  'tlockOk',
  'sdblBegin',
  'sdblCommit',
  'sdblOther',
  'sqlFast',
  'otherNoise',
] as const satisfies readonly (keyof NoiseStats)[];

export function createNoiseStats(): NoiseStats {
  return {
    totalParsed: 0,
    kept: 0,
    dropped: 0,
    tlockOk: 0,
    sdblBegin: 0,
    sdblCommit: 0,
    sdblOther: 0,
    sqlFast: 0,
    otherNoise: 0,
  };
}

/** The nine counters from the module's JSON; a counter that is missing or not a number is 0. */
export function noiseStatsFromJson(json: string): NoiseStats {
  const parsed = JSON.parse(json) as Partial<Record<keyof NoiseStats, unknown>>;
  const stats = createNoiseStats();
  for (const counter of NOISE_COUNTERS) {
    const value = parsed[counter];
    if (typeof value === 'number' && Number.isFinite(value)) stats[counter] = value;
  }
  return stats;
}

/** Adds every counter of `add` to `into` and returns `into`. */
export function addNoiseStats(into: NoiseStats, add: NoiseStats): NoiseStats {
  for (const counter of NOISE_COUNTERS) into[counter] += add[counter];
  return into;
}
