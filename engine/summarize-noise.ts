// The short line shown under the parse result: what the noise filter dropped and why.
import type { NoiseStats } from './types';

const NBSP = '\u00a0';

/** Whole number with its digits grouped by threes with no-break spaces (12 345 678). */
export function groupDigits(value: number): string {
  const whole = Math.trunc(value);
  const sign = whole < 0 ? '-' : '';
  return sign + String(Math.abs(whole)).replace(/\B(?=(\d{3})+(?!\d))/g, NBSP);
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0;
}

/** Empty when nothing was dropped (or there are no counters). */
export function summarizeNoiseStats(stats: NoiseStats | null | undefined): string {
  if (!stats) return '';
  const dropped = count(stats.dropped);
  if (dropped === 0) return '';
  const parts: string[] = [];
  const add = (n: number, label: string) => {
    if (n > 0) parts.push(`${label} ${groupDigits(n)}`);
  };
  add(count(stats.sqlFast), 'быстрый SQL (< 1 с) —');
  add(count(stats.tlockOk), 'TLOCK без ожидания —');
  const begin = count(stats.sdblBegin);
  const commit = count(stats.sdblCommit);
  add(begin + commit, 'SDBL начало/фиксация транзакций —');
  add(count(stats.sdblOther), 'прочие SDBL —');
  add(count(stats.otherNoise), 'прочее —');
  const total = count(stats.totalParsed);
  const head = total > 0
    ? `Отброшено как шум: ${groupDigits(dropped)} из ${groupDigits(total)} записей`
    : `Отброшено как шум: ${groupDigits(dropped)} записей`;
  return parts.length > 0 ? `${head} (${parts.join(', ')}).` : `${head}.`;
}
