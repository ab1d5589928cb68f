// The engine's WebAssembly module loaded on the page itself, for when no worker can start.
import engineWasmUrl from '@varnel/engine-wasm-url';
import { compileEngineModule, EngineInstances } from '../parser/worker/engine-instance';

let pageEngines: EngineInstances | null = null;

export function pageEngineInstances(): EngineInstances {
  pageEngines ??= new EngineInstances(() => compileEngineModule(engineWasmUrl));
  return pageEngines;
}

/** A parse worker running the worker script of parser/worker. */
export function createParseWorker(): Worker {
  return new Worker(new URL('../parser/worker/parse-log-worker.ts', import.meta.url), {
    type: 'module',
    name: 'parse-log-worker',
  });
}
