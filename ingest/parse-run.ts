// The parse run behind "Парсить": files of the folder input → engine's parse run → event store →
// date range → redraw → chat summary → snapshot → final status.
//
// Overlapping runs: parseBtn stays enabled (the live watch owns its disabled state), so a second
// click can start a second run while the first is under way. Every run takes a number; only the
// newest run may touch the store and the status line. An older run that finishes later discards
// its result, so the store always ends with the records of exactly one complete run.
import type { JournalEvent, NoiseStats, ParseOptions, ParsedEvents } from '../engine/types';
import { hooks } from '../engine/hooks';
import { summarizeNoiseStats } from '../engine/summarize-noise';
import { el, setStatus } from '../ui/product-line-ui';
import { eventStore, setAllEvents } from './event-store';
import { eventDateRange, formatParseProgress, PARSE_STARTED_TEXT, parseSuccessText } from './parse-progress';
import { refreshFiltersAndViews } from '../explore/filter-panel';

export type ParseLogFilesFn = (files: File[], options: ParseOptions) => Promise<ParsedEvents | JournalEvent[]>;

export interface ParseRunDeps {
  parseLogFiles: ParseLogFilesFn;
}

let latestRun = 0;

function statusLine(): HTMLElement | null {
  return document.getElementById('fileStatus');
}

export function showParseSuccess(status: HTMLElement, eventCount: number, stats: NoiseStats | null | undefined): void {
  setStatus(status, parseSuccessText(eventCount), 'ok');
  const noise = summarizeNoiseStats(stats ?? null);
  if (noise) status.append(el('span', 'hint status-hint', noise));
}

function setDateRange(events: readonly JournalEvent[]): void {
  const range = eventDateRange(events);
  if (!range) return;
  const from = document.getElementById('dateFrom') as HTMLInputElement | null;
  const to = document.getElementById('dateTo') as HTMLInputElement | null;
  if (from) from.value = range.from;
  if (to) to.value = range.to;
}

/** Resolves when this run is over (finished, failed or superseded). */
export async function runParse(deps: ParseRunDeps): Promise<void> {
  const status = statusLine();
  const folderInput = document.getElementById('logFolderInput') as HTMLInputElement | null;
  const files = folderInput?.files ? Array.from(folderInput.files) : [];
  if (files.length === 0) {
    if (status) setStatus(status, 'Выберите папку с файлами.', 'err');
    return;
  }
  const run = ++latestRun;
  const current = () => run === latestRun;
  if (status) setStatus(status, PARSE_STARTED_TEXT);
  try {
    const result = await deps.parseLogFiles(files, {
      onProgress: (report) => {
        if (current() && status) setStatus(status, formatParseProgress(report));
      },
    });
    if (!current()) return;
    const stats = (result as Partial<ParsedEvents>).noiseStats ?? null;
    setAllEvents(result, stats);
    if (eventStore.allEvents.length > 0) setDateRange(eventStore.allEvents);
    refreshFiltersAndViews({ useDomFilters: true });
    await hooks.runParseBriefSummaryInChat('parse');
    if (!current()) return;
    await hooks.saveWorkspaceSnapshot();
    hooks.renderWorkspaceTabs();
    hooks.dismissGettingStartedBanner();
    if (!current()) return;
    if (status) showParseSuccess(status, eventStore.allEvents.length, stats);
  } catch (error) {
    console.error('Ошибка разбора файлов:', error);
    if (!current()) return;
    const message = error instanceof Error ? error.message : String(error);
    if (status) setStatus(status, `Ошибка разбора файлов: ${message}`, 'err');
  }
}

