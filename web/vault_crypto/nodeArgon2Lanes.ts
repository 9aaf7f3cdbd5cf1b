// The Argon2id lane workers in Node: worker threads running the same jobs as
// the page's workers. Tests and benchmarks install it; the page never imports this file.
import { readFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import { nodeWorker } from "../workers/node";
import type { FromLaneWorker, ToLaneWorker } from "./argon2Lanes";
import type { LanePlatform } from "./argon2Parallel";

/** `shared: false` leaves the workers each their own copy of the blocks, as in the web view. */
export function nodeLanePlatform(parallelism = availableParallelism(), { shared = true } = {}): LanePlatform {
  const load = (name: string) => async () => new WebAssembly.Module(readFileSync(new URL(name, import.meta.url)));
  return {
    parallelism,
    loadModule: load("./argon2_fill.wasm"),
    ...(shared ? { loadSharedModule: load("./argon2_fill_shared.wasm") } : {}),
    start: nodeWorker<ToLaneWorker, FromLaneWorker>(new URL("./argon2Lanes.node-worker.mjs", import.meta.url), {
      isJob: (message) => (message as ToLaneWorker).kind === "job",
      endsJob: (message) => (message as FromLaneWorker).kind === "done",
    }),
  };
}
