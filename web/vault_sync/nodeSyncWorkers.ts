// The sync workers' platform in Node: worker threads running the same jobs as
// the page's workers. Tests and benchmarks install it; the page never imports
// this file.
import { availableParallelism } from "node:os";
import { Worker } from "node:worker_threads";
import type { SyncReply } from "./syncBodyJobs";
import { isReadyMessage, readyGate, type SyncWorkerPlatform } from "./syncWorkerPlatform";

export function nodeSyncWorkerPlatform(parallelism = availableParallelism()): SyncWorkerPlatform {
  return {
    parallelism,
    start(events) {
      const worker = new Worker(new URL("./syncBody.node-worker.mjs", import.meta.url));
      // An idle worker must not keep the process alive; a busy one must.
      let busy = 0;
      worker.unref();
      const gate = readyGate(
        (job, transfer) => worker.postMessage(job, transfer as ArrayBuffer[]),
        () => void worker.terminate(),
      );
      worker.on("message", (reply: SyncReply) => {
        if (isReadyMessage(reply)) return gate.opened();
        if (--busy === 0) worker.unref();
        events.reply(reply);
      });
      worker.on("error", (error: Error) => events.fail(error.message));
      worker.on("exit", (code) => events.fail(`the worker exited with code ${code}`));
      return {
        post(job, transfer) {
          if (busy++ === 0) worker.ref();
          gate.worker.post(job, transfer);
        },
        terminate: gate.worker.terminate,
      };
    },
  };
}
