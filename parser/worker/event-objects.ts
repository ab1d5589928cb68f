// Records and counters as the engine module writes them (JSON) turned into the pages' objects.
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
