// Worker threads in Node running the page's worker jobs, for the tests and
// benchmarks; the page never imports this file.
import { Worker } from "node:worker_threads";
import { gatedPort, type StartOptions, type StartWorker } from "./workerThread";

export interface NodeWorkerOptions extends StartOptions {
  /** Which posts are jobs and which messages end one: a busy worker keeps the process alive, an idle one must not. */
  isJob?: (message: unknown) => boolean;
  endsJob?: (message: unknown) => boolean;
}

export function nodeWorker<In, Out>(script: URL, options: NodeWorkerOptions = {}): StartWorker<In, Out> {
  const { isJob = () => true, endsJob = () => true } = options;
  return (events) => {
    const worker = new Worker(script);
    let busy = 0;
    worker.unref();
    const gate = gatedPort<In>(
      (message, transfer) => worker.postMessage(message, transfer as never),
      () => void worker.terminate(),
      options,
    );
    worker.on("message", (message: Out) => {
      if (gate.opened(message)) return;
      if (endsJob(message) && busy > 0 && --busy === 0) worker.unref();
      events.message(message);
    });
    worker.on("error", (error: Error) => events.fail(error.message));
    worker.on("exit", (code) => events.fail(`the worker exited with code ${code}`));
    return {
      post(message, transfer) {
        if (isJob(message) && busy++ === 0) worker.ref();
        gate.port.post(message, transfer);
      },
      terminate: gate.port.terminate,
    };
  };
}
