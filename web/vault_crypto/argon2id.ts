import { argon2idRefusal } from "./argon2Lanes";
import { argon2idParallel } from "./argon2Parallel";
import type { Argon2idParams } from "./argon2idCompute";
import type { Argon2idReply } from "./argon2id.worker";

export type { Argon2idParams } from "./argon2idCompute";

/**
 * Argon2id of the parameters: on our lane workers (the lanes split among
 * them where they may share memory) where the platform has workers; else with
 * hash-wasm, in a Web Worker where it can start, directly elsewhere. Parameter
 * errors reach the caller with Argon2's own message on every road.
 */
export async function argon2idHash(params: Argon2idParams): Promise<Uint8Array> {
  const start = performance.now();
  if (argon2idRefusal(params) === null) {
    const hash = await argon2idParallel(params);
    if (hash) {
      // The benchmarks read how long the derivation took, and on which road, from the page's timeline.
      performance.measure(LANES_MEASURE, { start });
      return hash;
    }
  }
  const hash = await argon2idOnOneThread(params);
  performance.measure(ONE_THREAD_MEASURE, { start });
  return hash;
}

export const LANES_MEASURE = "argon2id on lane workers";
export const ONE_THREAD_MEASURE = "argon2id with hash-wasm";

async function argon2idOnOneThread(params: Argon2idParams): Promise<Uint8Array> {
  if (typeof globalThis.Worker === "function") {
    try {
      return await runInWorker(params);
    } catch (error) {
      if (!(error instanceof WorkerStartError)) throw error;
      // A derivation that freezes the page beats a login that cannot run.
      console.warn("Argon2id worker unavailable, deriving on the page", error.message);
    }
  }
  const { computeArgon2id } = await import("./argon2idCompute");
  return computeArgon2id(params);
}

class WorkerStartError extends Error {}

function runInWorker(params: Argon2idParams): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL("./argon2id.worker.ts", import.meta.url), { type: "module" });
    } catch (error) {
      reject(new WorkerStartError(error instanceof Error ? error.message : String(error)));
      return;
    }
    worker.onmessage = (event: MessageEvent<Argon2idReply>) => {
      worker.terminate();
      const reply = event.data;
      if (reply.ok) resolve(reply.hash);
      else reject(new Error(reply.message));
    };
    worker.onerror = (event: ErrorEvent) => {
      worker.terminate();
      reject(new WorkerStartError(event.message || "the worker script failed to load"));
    };
    worker.postMessage(params);
  });
}
