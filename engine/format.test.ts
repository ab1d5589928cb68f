import { describe, expect, it } from 'vitest';
import { formatDurationShort, formatShortNumber } from './format';

describe('formatDurationShort', () => {
  it.each([
    [null, '—'],
    [undefined, '—'],
    [0, '—'],
    [-2, '—'],
    [Number.NaN, '—'],
    [1.5, '1.500 с'],
    [0.0004, '0.000 с'],
    [59.9994, '59.999 с'],
    [60, '60.0 с'],
    [75.26, '75.3 с'],
    [3600.04, '3600.0 с'],
  ])('%s → %s', (input, expected) => {
    expect(formatDurationShort(input as number | null | undefined)).toBe(expected);
  });
});

describe('formatShortNumber', () => {
  it.each([
    [3, '3'],
    [2.5, '2.5'],
    [0.1, '0.1'],
    [10, '10'],
  ])('%s → %s', (input, expected) => {
    expect(formatShortNumber(input)).toBe(expected);
  });
});
