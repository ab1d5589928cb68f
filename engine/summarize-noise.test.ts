import { describe, expect, it } from 'vitest';
import type { NoiseStats } from './types';
import { groupDigits, summarizeNoiseStats } from './summarize-noise';

const zero: NoiseStats = {
  totalParsed: 0, kept: 0, dropped: 0, tlockOk: 0, sdblBegin: 0, sdblCommit: 0, sdblOther: 0, sqlFast: 0, otherNoise: 0,
};

describe('groupDigits', () => {
  it.each([
    [0, '0'],
    [12, '12'],
    [1000, '1\u00a0000'],
    [12345678, '12\u00a0345\u00a0678'],
    [-4500, '-4\u00a0500'],
  ])('%d', (n, expected) => expect(groupDigits(n)).toBe(expected));
});

describe('summarizeNoiseStats', () => {
  it.each([
    ['no counters', null, ''],
    ['nothing dropped', { ...zero, totalParsed: 10, kept: 10 }, ''],
    [
      'every kind',
      { totalParsed: 12500, kept: 500, dropped: 12000, tlockOk: 3000, sdblBegin: 2000, sdblCommit: 1990, sdblOther: 10, sqlFast: 5000, otherNoise: 0 },
      'Отброшено как шум: 12\u00a0000 из 12\u00a0500 записей (быстрый SQL (< 1 с) — 5\u00a0000, TLOCK без ожидания — 3\u00a0000, SDBL начало/фиксация транзакций — 3\u00a0990, прочие SDBL — 10).',
    ],
    [
      'only fast SQL',
      { ...zero, totalParsed: 3, kept: 1, dropped: 2, sqlFast: 2 },
      'Отброшено как шум: 2 из 3 записей (быстрый SQL (< 1 с) — 2).',
    ],
  ])('%s', (_n, stats, expected) => {
    expect(summarizeNoiseStats(stats as NoiseStats | null)).toBe(expected);
  });
});
