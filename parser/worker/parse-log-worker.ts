// The parse worker: answers "parse-file" and "parse-buffer" requests (and the parse run's own
// "parse-buffer-columns") one at a time.
import engineWasmUrl from '@varnel/engine-wasm-url';
import { compileEngineModule, EngineInstances } from './engine-instance';
import { answerRequest, errorMessage, type WorkerReply } from './protocol';

declare const self: DedicatedWorkerGlobalScope;

const engines = new EngineInstances(() => compileEngineModule(engineWasmUrl));
let queue: Promise<void> = Promise.resolve();

function post(reply: WorkerReply, transfer: Transferable[] = []): void {
  self.postMessage(reply, transfer);
}

self.addEventListener('message', (event: MessageEvent<unknown>) => {
  const request = event.data;
  queue = queue
    .then(() => answerRequest(request, engines, post))
    .catch((error: unknown) => {
      const jobId = (request as { jobId?: unknown } | null)?.jobId;
      post({ type: 'error', jobId, message: errorMessage(error) });
    });
});
