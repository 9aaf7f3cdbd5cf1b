// The pool's platform in Node: worker threads running the same chunk function
// as the page's workers. Tests and benchmarks install it; the page never
// imports this file.
import { availableParallelism } from "node:os";
import { Worker } from "node:worker_threads";
import type { CipherChunkReply } from "./cipherChunks";
import type { CipherWorkerPlatform } from "./cipherWorkerPool";

export function nodeCipherWorkerPlatform(parallelism = availableParallelism()): CipherWorkerPlatform {
  return {
    parallelism,
    start(events) {
      const worker = new Worker(new URL("./cipherChunk.node-worker.mjs", import.meta.url));
      // An idle worker must not keep the process alive; a busy one must.
      let busy = 0;
      worker.unref();
      worker.on("message", (reply: CipherChunkReply) => {
        if (--busy === 0) worker.unref();
        events.reply(reply);
      });
      worker.on("error", (error: Error) => events.fail(error.message));
      worker.on("exit", (code) => events.fail(`the worker exited with code ${code}`));
      return {
        post(job) {
          if (busy++ === 0) worker.ref();
          worker.postMessage(job);
        },
        terminate: () => void worker.terminate(),
      };
    },
  };
}
