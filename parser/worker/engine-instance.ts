// One instance of the engine's WebAssembly module and the calls of one parse request on it.
import type { JournalEvent, NoiseStats } from '../../engine/types';
import {
  decodeColumnTexts,
  eventsFromColumnChunk,
  eventsFromJsonChunk,
  noiseStatsFromJson,
  type ColumnChunk,
  type RecordColumns,
} from './event-objects';

interface EngineExports {
  memory: WebAssembly.Memory;
  _initialize(): void;
  vl_alloc(size: number): number;
  vl_free(pointer: number): void;
  vl_release(): void;
  vl_prepare(input: number, length: number, decodeBytes: number): number;
  vl_parse(
    name: number,
    nameLength: number,
    relativePath: number,
    relativePathLength: number,
    lastModified: number,
    hasLastModified: number,
    nowMs: number,
  ): number;
  vl_set_piece_bytes(bytes: number): number;
  vl_set_json_records(json: number): number;
  vl_json_records(): number;
  vl_chunk_count(): number;
  vl_chunk_layout(index: number): number;
  vl_stats_data(): number;
  vl_stats_size(): number;
}

export interface EngineFileInfo {
  name?: unknown;
  lastModified?: unknown;
  webkitRelativePath?: unknown;
}

/** How the module hands the records over: columns (the default) or JSON, kept for comparison. */
export type RecordFormat = 'columns' | 'json';

export interface EngineResult {
  events: JournalEvent[];
  noiseStats: NoiseStats;
}

/** The kept records as columns copied out of the module, for a page that builds the objects. */
export interface EngineColumnsResult {
  chunks: RecordColumns[];
  noiseStats: NoiseStats;
}

const encoder = new TextEncoder();
// A 32-bit module addresses at most 4 GiB; larger sizes would wrap around in the call.
const MAX_BUFFER_BYTES = 0xffff0000;
const decoder = new TextDecoder('utf-8');

/** Memory above which an instance is dropped after a request, to give the pages their memory back. */
export const INSTANCE_MEMORY_LIMIT = 256 * 1024 * 1024;

export class EngineInstance {
  private constructor(private readonly exports: EngineExports) {}

  /**
   * The size after which the module ends a piece of the text (at the next record start); 0 gives
   * the default back. Answers the size in use.
   */
  setPieceBytes(bytes: number): number {
    return this.exports.vl_set_piece_bytes(bytes) >>> 0;
  }

  setRecordFormat(format: RecordFormat): void {
    this.exports.vl_set_json_records(format === 'json' ? 1 : 0);
  }

  static async create(module: WebAssembly.Module): Promise<EngineInstance> {
    const instance = await WebAssembly.instantiate(module, {});
    const exports = instance.exports as unknown as EngineExports;
    exports._initialize();
    return new EngineInstance(exports);
  }

  /** Bytes of linear memory the instance holds now. */
  get memorySize(): number {
    return this.exports.memory.buffer.byteLength;
  }

  /**
   * Hands a file's bytes to the module, which decodes them (byte-order mark dropped, invalid
   * sequences replaced). Answers the decoded text's length in UTF-16 code units.
   */
  prepareBytes(bytes: Uint8Array): number {
    const pointer = this.allocate(bytes.byteLength);
    new Uint8Array(this.exports.memory.buffer, pointer, bytes.byteLength).set(bytes);
    return this.exports.vl_prepare(pointer, bytes.byteLength, 1) >>> 0;
  }

  /** Hands a text to the module as it is: nothing is dropped. Answers its length. */
  prepareText(text: string): number {
    // Each UTF-16 code unit takes at most three bytes of UTF-8.
    const capacity = text.length * 3;
    const pointer = this.allocate(capacity);
    const target = new Uint8Array(this.exports.memory.buffer, pointer, capacity);
    const { written } = encoder.encodeInto(text, target);
    this.exports.vl_prepare(pointer, written, 0);
    return text.length;
  }

  /** Parses and filters the prepared text; the module's memory is released afterwards. */
  parse(info: EngineFileInfo): EngineResult {
    const events: JournalEvent[] = [];
    const noiseStats = this.run(info, (chunk, json) => {
      if (json) eventsFromJsonChunk(decoder.decode(chunk.ascii), events);
      else eventsFromColumnChunk(chunk, events);
    });
    return { events, noiseStats };
  }

  /**
   * Parses and filters the prepared text like `parse`, but answers the records as columns: the
   * blobs decoded, the tables in buffers of their own (whatever the record form set on the
   * instance), so that another thread can build the objects without each record being copied.
   */
  parseColumns(info: EngineFileInfo): EngineColumnsResult {
    const chunks: RecordColumns[] = [];
    const previous = this.exports.vl_set_json_records(0);
    try {
      const noiseStats = this.run(info, (chunk) => {
        chunks.push({
          ...decodeColumnTexts(chunk),
          table: chunk.table.slice(),
          numbers: chunk.numbers.slice(),
          records: chunk.records,
        });
      });
      return { chunks, noiseStats };
    } finally {
      this.exports.vl_set_json_records(previous);
    }
  }

  /**
   * Runs the module's parse and hands every chunk, as views into the module's memory, to `read`
   * (with whether it holds JSON in `ascii`); answers the counters and releases the request.
   */
  private run(info: EngineFileInfo, read: (chunk: ColumnChunk, json: boolean) => void): NoiseStats {
    const exports = this.exports;
    const name = this.copyString(typeof info.name === 'string' ? info.name : 'log.log');
    const path = this.copyString(
      typeof info.webkitRelativePath === 'string' ? info.webkitRelativePath : '',
    );
    const lastModified =
      typeof info.lastModified === 'number' && Number.isFinite(info.lastModified)
        ? info.lastModified
        : null;
    try {
      exports.vl_parse(
        name.pointer,
        name.length,
        path.pointer,
        path.length,
        lastModified ?? 0,
        lastModified === null ? 0 : 1,
        Date.now(),
      );
    } finally {
      exports.vl_free(name.pointer);
      exports.vl_free(path.pointer);
    }
    const chunks = exports.vl_chunk_count();
    const json = exports.vl_json_records() !== 0;
    for (let index = 0; index < chunks; index++) {
      const memory = exports.memory.buffer;
      const layout = exports.vl_chunk_layout(index) >>> 0;
      const [ascii, asciiSize, wide, wideSize, table, tableLength, numbers, records] = new Uint32Array(memory, layout, 8);
      read(
        {
          ascii: new Uint8Array(memory, ascii, asciiSize),
          wide: new Uint8Array(memory, wide, wideSize),
          table: new Uint32Array(memory, table, tableLength),
          numbers: new Float64Array(memory, numbers, json ? 0 : records * 4),
          records,
        },
        json,
      );
    }
    const noiseStats = noiseStatsFromJson(
      this.readString(exports.vl_stats_data(), exports.vl_stats_size()),
    );
    exports.vl_release();
    return noiseStats;
  }

  private allocate(size: number): number {
    if (size > MAX_BUFFER_BYTES) {
      throw new Error(`Недостаточно памяти модуля разбора для ${size} байт`);
    }
    const pointer = this.exports.vl_alloc(size) >>> 0;
    if (pointer === 0) {
      throw new Error(`Недостаточно памяти модуля разбора для ${size} байт`);
    }
    return pointer;
  }

  private copyString(text: string): { pointer: number; length: number } {
    const bytes = encoder.encode(text);
    const pointer = this.allocate(bytes.byteLength);
    new Uint8Array(this.exports.memory.buffer, pointer, bytes.byteLength).set(bytes);
    return { pointer, length: bytes.byteLength };
  }

  private readString(pointer: number, length: number): string {
    return decoder.decode(new Uint8Array(this.exports.memory.buffer, pointer >>> 0, length >>> 0));
  }
}

/** Compiles the engine module from its address, streaming when the response allows it. */
export async function compileEngineModule(url: string): Promise<WebAssembly.Module> {
  if (!url) throw new Error('Модуль разбора не собран');
  const response = await fetch(url);
  if (!response.ok) {
    throw new Error(`Модуль разбора не загружен: HTTP ${response.status}`);
  }
  if (
    typeof WebAssembly.compileStreaming === 'function' &&
    (response.headers.get('Content-Type') ?? '').startsWith('application/wasm')
  ) {
    return WebAssembly.compileStreaming(response);
  }
  return WebAssembly.compile(await response.arrayBuffer());
}

/**
 * Keeps one instance for consecutive requests. After a failure (a trap leaves the instance's
 * memory in an unknown state) or a request that grew its memory a lot, the next request gets a
 * fresh instance of the same compiled module.
 */
export class EngineInstances {
  private module: Promise<WebAssembly.Module> | null = null;
  private given: WebAssembly.Module | null = null;
  private current: EngineInstance | null = null;

  constructor(private readonly loadModule: () => Promise<WebAssembly.Module>) {}

  /**
   * The instance for the next request. A compiled module handed in (the page's, shared by all its
   * workers, so that code the runtime optimized in one worker or run serves the others) replaces
   * the one this source would load itself.
   */
  async acquire(given?: WebAssembly.Module): Promise<EngineInstance> {
    if (given && given !== this.given) {
      this.given = given;
      this.module = Promise.resolve(given);
      this.current = null;
    }
    if (this.current) return this.current;
    if (!this.module) {
      this.module = this.loadModule();
      // A module that failed to load is tried again by the next request.
      this.module.catch(() => {
        this.module = null;
      });
    }
    this.current = await EngineInstance.create(await this.module);
    return this.current;
  }

  /** Drops the current instance and its memory; the next request gets a fresh one. */
  release(): void {
    this.current = null;
  }

  /** Called after every request with whether it failed. */
  settle(failed: boolean): void {
    if (failed || (this.current && this.current.memorySize > INSTANCE_MEMORY_LIMIT)) {
      this.current = null;
    }
  }
}
