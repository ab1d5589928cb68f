// The parse worker's message protocol: one request in, its replies out.
import type { JournalEvent, NoiseStats } from '../../engine/types';
import type { EngineFileInfo, EngineInstance } from './engine-instance';
import { columnBuffers, type RecordColumns } from './event-objects';

/**
 * The parse run's own request (not one of the protocol's): "parse-buffer" answered with the kept
 * records as columns ("done-columns": each chunk's texts as two strings, its tables in transferred
 * buffers) instead of a "done" with objects, which spares copying every record between the threads
 * one by one. The page builds the objects.
 */
export const PARSE_BUFFER_COLUMNS = 'parse-buffer-columns';

export interface ParseRequest {
  type: 'parse-file' | 'parse-buffer' | typeof PARSE_BUFFER_COLUMNS;
  jobId?: unknown;
  text?: string;
  buffer?: ArrayBuffer | ArrayBufferView;
  name?: string;
  lastModified?: number;
  webkitRelativePath?: string;
  /** PARSE_BUFFER_COLUMNS only: the page's compiled engine module, used instead of the worker's. */
  engineModule?: WebAssembly.Module;
}

export interface ProgressReply {
  type: 'progress';
  jobId: unknown;
  phase: 'parse';
  fileName: string | undefined;
  bytesTotal: number;
  bytesDone: 0;
}

export interface DoneReply {
  type: 'done';
  jobId: unknown;
  events: JournalEvent[];
  noiseStats: NoiseStats;
  fileName: string | undefined;
}

/** The answer to PARSE_BUFFER_COLUMNS in place of "done". */
export interface DoneColumnsReply {
  type: 'done-columns';
  jobId: unknown;
  chunks: RecordColumns[];
  noiseStats: NoiseStats;
  fileName: string | undefined;
}

export interface ErrorReply {
  type: 'error';
  jobId: unknown;
  message: string;
}

export type WorkerReply = ProgressReply | DoneReply | DoneColumnsReply | ErrorReply;

/** Where the handler gets an engine instance and tells how the request went. */
export interface EngineSource {
  acquire(module?: WebAssembly.Module): Promise<EngineInstance>;
  settle(failed: boolean): void;
}

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message || String(error);
  return String(error);
}

function bytesOf(buffer: ArrayBuffer | ArrayBufferView): Uint8Array {
  if (ArrayBuffer.isView(buffer)) {
    return new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength);
  }
  return new Uint8Array(buffer);
}

/**
 * Lets go of a request's bytes once the module holds its own copy: moving them into a clone that
 * nobody keeps frees their memory at the next collection instead of when the request ends. Only
 * a whole ArrayBuffer is taken this way; a view may share its buffer with other data.
 */
function releaseBytes(buffer: ArrayBuffer | ArrayBufferView): void {
  if (!(buffer instanceof ArrayBuffer) || buffer.byteLength === 0) return;
  try {
    structuredClone(buffer, { transfer: [buffer] });
  } catch {
    // A buffer that cannot be moved stays until the request ends.
  }
}

/**
 * Answers one request: a known type gets one "progress" and then one "done" (for
 * PARSE_BUFFER_COLUMNS "done-columns", with the buffers to transfer) or "error" (only the "error"
 * when the failure comes before the text's length is known); anything else gets one "error". The
 * reply carries the request's jobId unchanged.
 */
export async function answerRequest(
  request: unknown,
  engines: EngineSource,
  post: (reply: WorkerReply, transfer?: Transferable[]) => void,
): Promise<void> {
  const message = (request ?? {}) as Partial<ParseRequest> & { type?: unknown };
  const jobId = message.jobId;
  const type = message.type;
  if (type !== 'parse-file' && type !== 'parse-buffer' && type !== PARSE_BUFFER_COLUMNS) {
    post({ type: 'error', jobId, message: `Unknown message type: ${String(type)}` });
    return;
  }
  let failed = false;
  try {
    const given = type === PARSE_BUFFER_COLUMNS && message.engineModule instanceof WebAssembly.Module ? message.engineModule : undefined;
    const engine = await engines.acquire(given);
    const buffer = type === 'parse-file' ? undefined : message.buffer;
    let bytesTotal: number;
    if (buffer != null) {
      bytesTotal = engine.prepareBytes(bytesOf(buffer));
      releaseBytes(buffer);
    } else if (typeof message.text === 'string') {
      bytesTotal = engine.prepareText(message.text);
    } else {
      throw new Error('В запросе нет текста файла');
    }
    post({ type: 'progress', jobId, phase: 'parse', fileName: message.name, bytesTotal, bytesDone: 0 });
    const info: EngineFileInfo = {
      name: message.name ?? 'log.log',
      lastModified: message.lastModified,
      webkitRelativePath: message.webkitRelativePath,
    };
    if (type === PARSE_BUFFER_COLUMNS) {
      const { chunks, noiseStats } = engine.parseColumns(info);
      post({ type: 'done-columns', jobId, chunks, noiseStats, fileName: message.name }, columnBuffers(chunks));
    } else {
      const { events, noiseStats } = engine.parse(info);
      post({ type: 'done', jobId, events, noiseStats, fileName: message.name });
    }
  } catch (error) {
    failed = true;
    post({ type: 'error', jobId, message: errorMessage(error) });
  } finally {
    engines.settle(failed);
  }
}
