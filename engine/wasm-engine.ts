// The engine's WebAssembly module loaded on the page itself, for when no worker can start.
import engineWasmUrl from '@varnel/engine-wasm-url';
import { compileEngineModule, EngineInstances } from '../parser/worker/engine-instance';

let pageEngines: EngineInstances | null = null;
let pageModule: Promise<WebAssembly.Module> | null = null;

/**
 * The engine module compiled once for the page: its own parses use it, and the parse run hands it
 * to its workers, so that the code the runtime optimizes while one worker parses serves the other
 * workers and the later runs. A module that failed to compile is tried again next time.
 */
export function pageEngineModule(): Promise<WebAssembly.Module> {
  if (!pageModule) {
    pageModule = compileEngineModule(engineWasmUrl);
    pageModule.catch(() => {
      pageModule = null;
    });
  }
  return pageModule;
}

export function pageEngineInstances(): EngineInstances {
  pageEngines ??= new EngineInstances(pageEngineModule);
  return pageEngines;
}

/** A parse worker running the worker script of parser/worker. */
export function createParseWorker(): Worker {
  return new Worker(new URL('../parser/worker/parse-log-worker.ts', import.meta.url), {
    type: 'module',
    name: 'parse-log-worker',
  });
}
