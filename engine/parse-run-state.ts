// The bookkeeping of a parse run: which files it takes, its progress reports, and its result
// assembled in the files' order with the counters summed over the files.
import { addNoiseStats, createNoiseStats } from '../parser/worker/event-objects';
import type { JournalEvent, NoiseStats, ParsedEvents, ParseProgress } from './types';

/** What the run needs of a chosen file (a File of the folder input, or a Blob with a name). */
export interface JournalFile extends Blob {
  readonly name?: string;
  readonly lastModified?: number;
  readonly webkitRelativePath?: string;
}

/** The run parses the journal files only: names ending in ".log", in any letter case. */
export function isJournalFileName(name: string | undefined): boolean {
  return typeof name === 'string' && /\.log$/i.test(name);
}

export function selectJournalFiles<F extends JournalFile>(files: ArrayLike<F> | Iterable<F>): F[] {
  return Array.from(files).filter((file) => isJournalFileName(file.name));
}

/** How a file is named in the run's messages: its path inside the folder, else its name. */
export function fileLabel(file: JournalFile): string {
  return file.webkitRelativePath || file.name || 'log.log';
}

/** Builds the reports of one run and hands them to the caller's callback, if any. */
export class ProgressReporter {
  private eventsSoFar = 0;

  constructor(
    private readonly fileCount: number,
    private readonly onProgress?: (report: ParseProgress) => void,
  ) {}

  read(index: number, file: JournalFile, viaWorker: boolean): void {
    this.emit('read', index, file, file.size, 0, viaWorker);
  }

  parse(index: number, file: JournalFile, bytesTotal: number, bytesDone: number, viaWorker: boolean): void {
    this.emit('parse', index, file, bytesTotal, bytesDone, viaWorker);
  }

  fileDone(index: number, file: JournalFile, bytesTotal: number, kept: number, viaWorker: boolean): void {
    this.eventsSoFar += kept;
    this.emit('file-done', index, file, bytesTotal, bytesTotal, viaWorker);
  }

  private emit(
    phase: ParseProgress['phase'],
    index: number,
    file: JournalFile,
    bytesTotal: number,
    bytesDone: number,
    viaWorker: boolean,
  ): void {
    this.onProgress?.({
      phase,
      fileIndex: index + 1,
      fileCount: this.fileCount,
      fileName: file.name || 'log.log',
      bytesTotal,
      bytesDone,
      eventsSoFar: this.eventsSoFar,
      viaWorker,
    });
  }
}

/** Collects the files' results as they finish, in any order, and joins them in the files' order. */
export class RunResult {
  private readonly perFile: (JournalEvent[] | undefined)[];
  private readonly noiseStats: NoiseStats = createNoiseStats();

  constructor(fileCount: number) {
    this.perFile = new Array<JournalEvent[] | undefined>(fileCount);
  }

  add(index: number, events: JournalEvent[], noiseStats: NoiseStats): void {
    this.perFile[index] = events;
    addNoiseStats(this.noiseStats, noiseStats);
  }

  assemble(): ParsedEvents {
    const all: JournalEvent[] = [];
    for (const events of this.perFile) {
      if (!events) continue;
      for (let i = 0; i < events.length; i++) all.push(events[i]);
    }
    return Object.assign(all, { noiseStats: this.noiseStats });
  }
}
