// The parse run over the chosen files: each journal file's bytes go to a parse worker (as many
// workers as the machine has cores, never more than files); when no worker can start, the files
// are parsed on the page with the same engine module. A worker hands the kept records over as
// columns (a few long texts and number tables), and the objects are built here from slices of the
// texts: copying tens of thousands of records between threads one by one costs far more.
import type { JournalEvent, NoiseStats, ParsedEvents, ParseOptions } from './types';
import { eventsFromColumns } from '../parser/worker/event-objects';
import { answerRequest, PARSE_BUFFER_COLUMNS, type ParseRequest, type WorkerReply } from '../parser/worker/protocol';
import { fileLabel, ProgressReporter, RunResult, selectJournalFiles, type JournalFile } from './parse-run-state';
import { createParseWorker, pageEngineInstances, pageEngineModule } from './wasm-engine';

interface FileOutcome {
  events: JournalEvent[];
  noiseStats: NoiseStats;
}

/** Where one file is parsed: a worker or the page itself. */
interface Lane {
  readonly viaWorker: boolean;
  parse(request: ParseRequest, transfer: Transferable[], onProgress: (bytesTotal: number) => void): Promise<FileOutcome>;
  close(): void;
}

/** The worker could not run at all (its script or module did not load): parse on the page. */
class WorkerUnavailable extends Error {}

class Pending {
  constructor(
    readonly jobId: number,
    readonly resolve: (outcome: FileOutcome) => void,
    readonly reject: (error: Error) => void,
    readonly onProgress: (bytesTotal: number) => void,
  ) {}

  /** Settles on "done" and "error"; answers whether the reply finished the job. */
  reply(reply: WorkerReply): boolean {
    if (reply.type === 'progress') {
      this.onProgress(reply.bytesTotal);
      return false;
    }
    if (reply.type === 'done') {
      this.resolve({ events: reply.events, noiseStats: reply.noiseStats });
    } else if (reply.type === 'done-columns') {
      try {
        const events: JournalEvent[] = [];
        for (const chunk of reply.chunks) eventsFromColumns(chunk, events);
        this.resolve({ events, noiseStats: reply.noiseStats });
      } catch (error) {
        this.reject(error instanceof Error ? error : new Error(String(error)));
      }
    } else {
      this.reject(new Error(reply.message));
    }
    return true;
  }
}

class WorkerLane implements Lane {
  readonly viaWorker = true;
  private pending: Pending | null = null;
  private answered = false;

  constructor(
    private readonly worker: Worker,
    private readonly engineModule: WebAssembly.Module | null,
  ) {
    worker.addEventListener('message', (event: MessageEvent<WorkerReply>) => {
      const reply = event.data;
      if (!this.pending || reply?.jobId !== this.pending.jobId) return;
      this.answered = true;
      if (this.pending.reply(reply)) this.pending = null;
    });
    worker.addEventListener('error', (event: ErrorEvent) => {
      event.preventDefault();
      const detail = event.message || 'фоновый обработчик не запустился';
      this.fail(this.answered ? new Error(detail) : new WorkerUnavailable(detail));
    });
    worker.addEventListener('messageerror', () => {
      this.fail(new Error('ответ фонового обработчика не прочитан'));
    });
  }

  parse(request: ParseRequest, transfer: Transferable[], onProgress: (bytesTotal: number) => void): Promise<FileOutcome> {
    return new Promise<FileOutcome>((resolve, reject) => {
      this.pending = new Pending(request.jobId as number, resolve, reject, onProgress);
      // The worker hands the records over as columns; the objects are built here.
      const message: ParseRequest = { ...request, type: PARSE_BUFFER_COLUMNS };
      if (this.engineModule) message.engineModule = this.engineModule;
      this.worker.postMessage(message, transfer);
    });
  }

  close(): void {
    this.worker.terminate();
    this.fail(new Error('разбор прерван'));
  }

  private fail(error: Error): void {
    const pending = this.pending;
    this.pending = null;
    pending?.reject(error);
  }
}

class PageLane implements Lane {
  readonly viaWorker = false;

  async parse(request: ParseRequest, _transfer: Transferable[], onProgress: (bytesTotal: number) => void): Promise<FileOutcome> {
    let outcome: FileOutcome | null = null;
    let failure: Error | null = null;
    const pending = new Pending(
      request.jobId as number,
      (done) => (outcome = done),
      (error) => (failure = error),
      onProgress,
    );
    await answerRequest(request, pageEngineInstances(), (reply) => pending.reply(reply));
    if (failure) throw failure;
    if (!outcome) throw new Error('модуль разбора не ответил');
    return outcome;
  }

  close(): void {}
}

function coreCount(): number {
  const cores = globalThis.navigator?.hardwareConcurrency;
  return typeof cores === 'number' && cores >= 1 ? Math.floor(cores) : 1;
}

function startLanes(count: number, engineModule: WebAssembly.Module | null): Lane[] {
  const lanes: Lane[] = [];
  for (let i = 0; i < count; i++) {
    try {
      lanes.push(new WorkerLane(createParseWorker(), engineModule));
    } catch (error) {
      console.warn('Фоновый разбор недоступен, файлы разбираются на странице:', error);
      break;
    }
  }
  // The page parses one file at a time: its work blocks the page's thread anyway.
  return lanes.length > 0 ? lanes : [new PageLane()];
}

/** A failure that already names its file. */
class FileFailure extends Error {}

function failureOf(file: JournalFile, error: unknown, what?: string): FileFailure {
  const detail = error instanceof Error ? error.message || String(error) : String(error);
  return new FileFailure(`${fileLabel(file)}: ${what ? `${what} (${detail})` : detail}`);
}

/**
 * Reads and parses the journal files among `files` (names ending in ".log", any letter case) and
 * resolves to the kept records of all of them in the files' order, carrying the run's summed
 * counters as `noiseStats`. Rejects with a message naming the file on the first failure.
 */
export async function parseLogFiles(
  files: ArrayLike<JournalFile> | Iterable<JournalFile>,
  options: ParseOptions = {},
): Promise<ParsedEvents> {
  const selected = selectJournalFiles(files);
  const fileCount = selected.length;
  const progress = new ProgressReporter(fileCount, options.onProgress);
  const result = new RunResult(fileCount);
  if (fileCount === 0) return result.assemble();

  // Without the page's module each worker loads its own.
  const engineModule = await pageEngineModule().catch(() => null);
  const lanes = startLanes(Math.max(1, Math.min(coreCount(), fileCount)), engineModule);
  let pageLane: Lane | null = null;
  let next = 0;
  let failed = false;

  async function parseOne(lane: Lane, index: number): Promise<FileOutcome & { bytesTotal: number }> {
    const file = selected[index];
    progress.read(index, file, lane.viaWorker);
    let buffer: ArrayBuffer;
    try {
      buffer = await file.arrayBuffer();
    } catch (error) {
      throw failureOf(file, error, 'не удалось прочитать файл');
    }
    const request: ParseRequest = {
      type: 'parse-buffer',
      jobId: index + 1,
      buffer,
      name: file.name || 'log.log',
      lastModified: file.lastModified,
      webkitRelativePath: file.webkitRelativePath ?? '',
    };
    let bytesTotal = 0;
    const outcome = await lane.parse(request, [buffer], (total) => {
      bytesTotal = total;
      progress.parse(index, file, total, 0, lane.viaWorker);
    });
    return { ...outcome, bytesTotal };
  }

  async function runLane(start: Lane): Promise<void> {
    let lane = start;
    while (!failed && next < fileCount) {
      const index = next++;
      const file = selected[index];
      let outcome: FileOutcome & { bytesTotal: number };
      try {
        try {
          outcome = await parseOne(lane, index);
        } catch (error) {
          if (!(error instanceof WorkerUnavailable)) throw error;
          console.warn('Фоновый разбор недоступен, файлы разбираются на странице:', error.message);
          lane.close();
          lane = pageLane ??= new PageLane();
          outcome = await parseOne(lane, index);
        }
      } catch (error) {
        throw error instanceof FileFailure ? error : failureOf(file, error);
      }
      result.add(index, outcome.events, outcome.noiseStats);
      progress.fileDone(index, file, outcome.bytesTotal, outcome.events.length, lane.viaWorker);
    }
  }

  try {
    await Promise.all(
      lanes.map((lane) =>
        runLane(lane).catch((error: unknown) => {
          failed = true;
          throw error;
        }),
      ),
    );
  } finally {
    for (const lane of lanes) lane.close();
    // The page keeps no engine memory between runs.
    if (pageLane || lanes.some((lane) => !lane.viaWorker)) pageEngineInstances().release();
  }
  return result.assemble();
}
