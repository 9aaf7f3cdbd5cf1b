// The Argon2id lane workers in Node: worker threads running the same jobs as
// the page's workers. Tests and benchmarks install it; the page never imports this file.
import { readFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import { Worker } from "node:worker_threads";
import type { FromLaneWorker } from "./argon2Lanes";
import type { LanePlatform } from "./argon2Parallel";

/** `shared: false` leaves the workers each their own copy of the blocks, as in the web view. */
export function nodeLanePlatform(parallelism = availableParallelism(), { shared = true } = {}): LanePlatform {
  const load = (name: string) => async () => new WebAssembly.Module(readFileSync(new URL(name, import.meta.url)));
  return {
    parallelism,
    loadModule: load("./argon2_fill.wasm"),
    ...(shared ? { loadSharedModule: load("./argon2_fill_shared.wasm") } : {}),
    start(events) {
      const worker = new Worker(new URL("./argon2Lanes.node-worker.mjs", import.meta.url));
      // An idle worker must not keep the process alive; a busy one must.
      worker.unref();
      worker.on("message", (message: FromLaneWorker) => {
        if (message.kind === "done") worker.unref();
        events.message(message);
      });
      worker.on("error", (error: Error) => events.fail(error.message));
      worker.on("exit", (code) => events.fail(`the worker exited with code ${code}`));
      return {
        post(message, transfer) {
          if (message.kind === "job") worker.ref();
          worker.postMessage(message, transfer as never);
        },
        terminate: () => void worker.terminate(),
      };
    },
  };
}
