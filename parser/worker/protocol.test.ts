import { describe, expect, it } from 'vitest';
import type { EngineColumnsResult, EngineInstance, EngineResult } from './engine-instance';
import { answerRequest, PARSE_BUFFER_COLUMNS, type EngineSource, type WorkerReply } from './protocol';
import { createNoiseStats, type RecordColumns } from './event-objects';

const EMPTY_MODULE = new WebAssembly.Module(new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]));

// Two chunks whose tables share one buffer: it is listed once for the transfer.
const SHARED = new Uint32Array(4);
const COLUMN_CHUNKS: RecordColumns[] = [
  { ascii: 'a', wide: '', table: SHARED.subarray(0, 2), numbers: new Float64Array(4), records: 1 },
  { ascii: '', wide: 'ж', table: SHARED.subarray(2), numbers: new Float64Array(4), records: 1 },
];

/** An engine that records its calls; `fail` names the step that throws. */
function fakeEngines(fail?: 'acquire' | 'prepare' | 'parse') {
  const calls: string[] = [];
  const settled: boolean[] = [];
  const engine = {
    prepareBytes(bytes: Uint8Array) {
      calls.push(`bytes:${Array.from(bytes).join(',')}`);
      if (fail === 'prepare') throw new Error('unreachable');
      return 11;
    },
    prepareText(text: string) {
      calls.push(`text:${text}`);
      if (fail === 'prepare') throw new Error('unreachable');
      return text.length;
    },
    parse(info: { name?: unknown; lastModified?: unknown; webkitRelativePath?: unknown }): EngineResult {
      calls.push(`parse:${String(info.name)}|${String(info.lastModified)}|${String(info.webkitRelativePath)}`);
      if (fail === 'parse') throw new RangeError('memory access out of bounds');
      return { events: [], noiseStats: { ...createNoiseStats(), totalParsed: 2, dropped: 2, tlockOk: 2 } };
    },
    parseColumns(info: { name?: unknown }): EngineColumnsResult {
      calls.push(`columns:${String(info.name)}`);
      if (fail === 'parse') throw new RangeError('memory access out of bounds');
      return { chunks: COLUMN_CHUNKS, noiseStats: { ...createNoiseStats(), totalParsed: 1, kept: 1 } };
    },
  } as unknown as EngineInstance;
  const source: EngineSource = {
    async acquire(module?: WebAssembly.Module) {
      if (module) calls.push(`module:${module === EMPTY_MODULE ? 'given' : 'other'}`);
      if (fail === 'acquire') throw new Error('Модуль разбора не загружен: HTTP 404');
      return engine;
    },
    settle(failed) {
      settled.push(failed);
    },
  };
  return { source, calls, settled };
}

async function answer(request: unknown, fail?: 'acquire' | 'prepare' | 'parse') {
  const engines = fakeEngines(fail);
  const replies: WorkerReply[] = [];
  const transfers: (Transferable[] | undefined)[] = [];
  await answerRequest(request, engines.source, (reply, transfer) => {
    replies.push(reply);
    transfers.push(transfer);
  });
  return { replies, transfers, ...engines };
}

describe('answerRequest', () => {
  it.each([
    ['stop', { type: 'stop', jobId: 1 }, 'Unknown message type: stop'],
    ['no type', { jobId: 'a' }, 'Unknown message type: undefined'],
    ['not an object', null, 'Unknown message type: undefined'],
  ])('answers a request of another type (%s) with one error only', async (_what, request, message) => {
    const { replies, calls, settled } = await answer(request);
    expect(replies).toEqual([{ type: 'error', jobId: (request as { jobId?: unknown } | null)?.jobId, message }]);
    expect(calls).toEqual([]);
    expect(settled).toEqual([]);
  });

  it.each([
    ['parse-file takes the text', { type: 'parse-file', jobId: 7, text: 'abc', name: 'a.log', lastModified: 5, webkitRelativePath: 'x/a.log' }, ['text:abc', 'parse:a.log|5|x/a.log'], 3],
    ['parse-file ignores a buffer', { type: 'parse-file', jobId: 7, text: 'abc', buffer: new Uint8Array([1]).buffer, name: 'a.log' }, ['text:abc', 'parse:a.log|undefined|undefined'], 3],
    ['parse-buffer takes the bytes', { type: 'parse-buffer', jobId: 7, text: 'abc', buffer: new Uint8Array([1, 2]).buffer, name: 'a.log' }, ['bytes:1,2', 'parse:a.log|undefined|undefined'], 11],
    ['parse-buffer takes a view of its bytes', { type: 'parse-buffer', jobId: 7, buffer: new Uint8Array([9, 1, 2, 9]).subarray(1, 3), name: 'a.log' }, ['bytes:1,2', 'parse:a.log|undefined|undefined'], 11],
    ['parse-buffer without a buffer takes the text', { type: 'parse-buffer', jobId: 7, text: 'abcd', name: 'a.log' }, ['text:abcd', 'parse:a.log|undefined|undefined'], 4],
    ['a missing name is log.log for the parser', { type: 'parse-file', jobId: 7, text: '' }, ['text:', 'parse:log.log|undefined|undefined'], 0],
  ])('%s: progress then done, jobId and name carried', async (_what, request, calls, bytesTotal) => {
    const result = await answer(request);
    expect(result.calls).toEqual(calls);
    const name = (request as { name?: string }).name;
    expect(result.replies).toEqual([
      { type: 'progress', jobId: 7, phase: 'parse', fileName: name, bytesTotal, bytesDone: 0 },
      { type: 'done', jobId: 7, events: [], noiseStats: { ...createNoiseStats(), totalParsed: 2, dropped: 2, tlockOk: 2 }, fileName: name },
    ]);
    expect(result.settled).toEqual([false]);
  });

  it.each([
    ['the module does not load', 'acquire' as const, [], 'Модуль разбора не загружен: HTTP 404'],
    ['a trap while decoding', 'prepare' as const, [], 'unreachable'],
    ['a trap while parsing', 'parse' as const, ['progress'], 'memory access out of bounds'],
  ])('%s: one error with the failure\'s message, the instance dropped', async (_what, fail, before, message) => {
    const jobId = { run: 1 };
    const { replies, settled } = await answer({ type: 'parse-buffer', jobId, buffer: new ArrayBuffer(2), name: 'a.log' }, fail);
    expect(replies.map((reply) => reply.type)).toEqual([...before, 'error']);
    expect(replies.at(-1)).toEqual({ type: 'error', jobId, message });
    expect(settled).toEqual([true]);
  });

  it.each([
    ['with bytes', { type: PARSE_BUFFER_COLUMNS, jobId: 4, buffer: new Uint8Array([3]).buffer, name: 'b.log' }, 'bytes:3', 11],
    ['with a text only', { type: PARSE_BUFFER_COLUMNS, jobId: 4, text: 'xy', name: 'b.log' }, 'text:xy', 2],
  ])('the parse run\'s own request (%s): progress, then the columns with their buffers to transfer', async (_what, request, prepared, bytesTotal) => {
    const { replies, transfers, calls, settled } = await answer(request);
    expect(calls).toEqual([prepared, 'columns:b.log']);
    expect(replies).toEqual([
      { type: 'progress', jobId: 4, phase: 'parse', fileName: 'b.log', bytesTotal, bytesDone: 0 },
      { type: 'done-columns', jobId: 4, chunks: COLUMN_CHUNKS, noiseStats: { ...createNoiseStats(), totalParsed: 1, kept: 1 }, fileName: 'b.log' },
    ]);
    expect(transfers[1]).toEqual([SHARED.buffer, COLUMN_CHUNKS[0].numbers.buffer, COLUMN_CHUNKS[1].numbers.buffer]);
    expect(settled).toEqual([false]);
  });

  it.each([
    ['a whole buffer is let go', new Uint8Array([1, 2]).buffer, 0],
    ['a view keeps its buffer', new Uint8Array([9, 1, 2, 9]).subarray(1, 3), 4],
  ])('after the module copied the bytes, %s', async (_what, buffer, left) => {
    const { calls } = await answer({ type: 'parse-buffer', jobId: 1, buffer, name: 'a.log' });
    expect(calls[0]).toBe('bytes:1,2');
    expect((ArrayBuffer.isView(buffer) ? buffer.buffer : buffer).byteLength).toBe(left);
  });

  it.each([
    ['the parse run\'s request uses it', PARSE_BUFFER_COLUMNS, ['module:given', 'text:z', 'columns:c.log']],
    ['"parse-file" does not', 'parse-file', ['text:z', 'parse:c.log|undefined|undefined']],
    ['"parse-buffer" does not', 'parse-buffer', ['text:z', 'parse:c.log|undefined|undefined']],
  ])('a compiled module in the request: %s', async (_what, type, calls) => {
    const result = await answer({ type, jobId: 1, text: 'z', name: 'c.log', engineModule: EMPTY_MODULE });
    expect(result.calls).toEqual(calls);
  });

  it('fails a request that has neither text nor bytes', async () => {
    const { replies } = await answer({ type: 'parse-file', jobId: 2, name: 'a.log' });
    expect(replies).toEqual([{ type: 'error', jobId: 2, message: 'В запросе нет текста файла' }]);
  });
});
