import type { Argon2idParams } from "./argon2idCompute";
import type { Argon2idReply } from "./argon2id.worker";

export type { Argon2idParams } from "./argon2idCompute";

/**
 * Argon2id of the parameters: in a Web Worker where the platform has one (the
 * web view), directly elsewhere (Node). Parameter errors reach the caller
 * with Argon2's own message either way.
 */
export async function argon2idHash(params: Argon2idParams): Promise<Uint8Array> {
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
