// Texts of the parse run and the date range of its result.
import type { JournalEvent, ParseProgress } from '../engine/types';
import { groupDigits } from '../engine/summarize-noise';

export const PARSE_STARTED_TEXT = 'Чтение и разбор файлов…';

export function formatParseProgress(report?: ParseProgress | null): string {
  if (!report) return PARSE_STARTED_TEXT;
  const count = report.fileCount ?? 0;
  const label = count > 1 ? `файл ${report.fileIndex ?? '?'}/${count}` : report.fileName || 'файл';
  if (report.phase === 'read') return `Чтение: ${label}…`;
  if (report.phase !== 'parse' && report.phase !== 'file-done') return PARSE_STARTED_TEXT;
  let text = `Разбор: ${label}`;
  const total = report.bytesTotal ?? 0;
  if (total > 0) {
    const pct = Math.min(100, Math.round(((report.bytesDone ?? 0) / total) * 100));
    text += ` ${pct}%`;
  }
  if (typeof report.eventsSoFar === 'number') text += `, событий: ${report.eventsSoFar}`;
  if (report.viaWorker) text += ' (фон)';
  return `${text}…`;
}

export function parseSuccessText(eventCount: number): string {
  return `Файлы обработаны. В таблице: ${groupDigits(eventCount)}.`;
}

/** First and last well-formed date of the records, or null when none has one. */
export function eventDateRange(events: readonly Pick<JournalEvent, 'fullDate' | 'dateStr'>[]): { from: string; to: string } | null {
  let from = '';
  let to = '';
  for (const event of events) {
    const date = event.fullDate ? event.fullDate.split(' ', 1)[0] : event.dateStr;
    if (!date || !/^\d{4}-\d{2}-\d{2}$/.test(date)) continue;
    if (!from || date < from) from = date;
    if (!to || date > to) to = date;
  }
  return from ? { from, to } : null;
}
