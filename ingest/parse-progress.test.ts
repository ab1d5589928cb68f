import { describe, expect, it } from 'vitest';
import type { ParseProgress } from '../engine/types';
import { eventDateRange, formatParseProgress, parseSuccessText } from './parse-progress';
import { makeEvent } from '../explore/journal-event.fixture';

describe('formatParseProgress', () => {
  const cases: [string, ParseProgress | null, string][] = [
    ['no report', null, 'Чтение и разбор файлов…'],
    [
      'second of five, parse, worker',
      { phase: 'parse', fileIndex: 2, fileCount: 5, bytesTotal: 200, bytesDone: 50, eventsSoFar: 120, viaWorker: true },
      'Разбор: файл 2/5 25%, событий: 120 (фон)…',
    ],
    ['one file, read', { phase: 'read', fileIndex: 1, fileCount: 1, fileName: '24010415.log' }, 'Чтение: 24010415.log…'],
    ['no name', { phase: 'read', fileCount: 1 }, 'Чтение: файл…'],
    ['missing index', { phase: 'read', fileCount: 3 }, 'Чтение: файл ?/3…'],
    ['zero bytes: no percentage', { phase: 'parse', fileName: 'a.log', bytesTotal: 0, bytesDone: 0 }, 'Разбор: a.log…'],
    ['percentage capped', { phase: 'file-done', fileName: 'a.log', bytesTotal: 10, bytesDone: 30 }, 'Разбор: a.log 100%…'],
    ['rounded', { phase: 'parse', fileName: 'a.log', bytesTotal: 3, bytesDone: 2 }, 'Разбор: a.log 67%…'],
    ['zero events shown', { phase: 'parse', fileName: 'a.log', eventsSoFar: 0 }, 'Разбор: a.log, событий: 0…'],
    ['unknown phase', { phase: 'other' as never }, 'Чтение и разбор файлов…'],
  ];
  it.each(cases)('%s', (_n, report, expected) => {
    expect(formatParseProgress(report)).toBe(expected);
  });
});

describe('parseSuccessText', () => {
  it.each([
    [0, 'Файлы обработаны. В таблице: 0.'],
    [999, 'Файлы обработаны. В таблице: 999.'],
    [1234567, 'Файлы обработаны. В таблице: 1\u00a0234\u00a0567.'],
  ])('%d', (n, expected) => {
    expect(parseSuccessText(n)).toBe(expected);
  });
});

describe('eventDateRange', () => {
  it('takes the first and last well-formed date, from fullDate or dateStr', () => {
    const events = [
      makeEvent({ fullDate: '2025-01-17 10:00:00' }),
      makeEvent({ fullDate: '', dateStr: '2025-01-16' }),
      makeEvent({ fullDate: '2025-01-15 23:00:00' }),
      makeEvent({ fullDate: '15.01.2025 10:00' }),
    ];
    expect(eventDateRange(events)).toEqual({ from: '2025-01-15', to: '2025-01-17' });
  });
  it('gives nothing when no record has such a date', () => {
    expect(eventDateRange([makeEvent({ dateStr: 'x' }), makeEvent()])).toBeNull();
    expect(eventDateRange([])).toBeNull();
  });
});
