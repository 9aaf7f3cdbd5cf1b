import { offThread, runInWorker, webWorker } from "../workers";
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
  const here = async () => (await import("./argon2idCompute")).computeArgon2id(params);
  // A derivation that freezes the page beats a login that cannot run.
  return offThread("Argon2id", () => runInWorker(oneThreadWorker(), params).then(hashOf), here);
}

const oneThreadWorker = () =>
  webWorker<Argon2idParams, Argon2idReply>(() => new Worker(new URL("./argon2id.worker.ts", import.meta.url), { type: "module" }));

function hashOf(reply: Argon2idReply): Uint8Array {
  if (!reply.ok) throw new Error(reply.message);
  return reply.hash;
}
