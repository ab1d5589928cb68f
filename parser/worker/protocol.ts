// The parse worker's message protocol: one request in, its replies out.
import type { JournalEvent, NoiseStats } from '../../engine/types';
import type { EngineFileInfo, EngineInstance } from './engine-instance';

export interface ParseRequest {
  type: 'parse-file' | 'parse-buffer';
  jobId?: unknown;
  text?: string;
  buffer?: ArrayBuffer | ArrayBufferView;
  name?: string;
  lastModified?: number;
  webkitRelativePath?: string;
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

export interface ErrorReply {
  type: 'error';
  jobId: unknown;
  message: string;
}

export type WorkerReply = ProgressReply | DoneReply | ErrorReply;

/** Where the handler gets an engine instance and tells how the request went. */
export interface EngineSource {
  acquire(): Promise<EngineInstance>;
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
 * Answers one request: a known type gets one "progress" and then one "done" or "error" (only the
 * "error" when the failure comes before the text's length is known); anything else gets one
 * "error". The reply carries the request's jobId unchanged.
 */
export async function answerRequest(
  request: unknown,
  engines: EngineSource,
  post: (reply: WorkerReply) => void,
): Promise<void> {
  const message = (request ?? {}) as Partial<ParseRequest> & { type?: unknown };
  const jobId = message.jobId;
  const type = message.type;
  if (type !== 'parse-file' && type !== 'parse-buffer') {
    post({ type: 'error', jobId, message: `Unknown message type: ${String(type)}` });
    return;
  }
  let failed = false;
  try {
    const engine = await engines.acquire();
    const buffer = type === 'parse-buffer' ? message.buffer : undefined;
    let bytesTotal: number;
    if (buffer != null) {
      bytesTotal = engine.prepareBytes(bytesOf(buffer));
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
    const { events, noiseStats } = engine.parse(info);
    post({ type: 'done', jobId, events, noiseStats, fileName: message.name });
  } catch (error) {
    failed = true;
    post({ type: 'error', jobId, message: errorMessage(error) });
  } finally {
    engines.settle(failed);
  }
}
