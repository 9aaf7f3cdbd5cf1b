// The sync workers' platform in the page. Jobs wait until the worker said it
// runs (its first message), because a job hands its bytes over and a worker
// that never started would take them with it.
import { webWorker } from "../workers";
import type { WorkerPlatform } from "./workerPool";
import type { SyncJob, SyncReply } from "./syncBodyJobs";

export type SyncWorkerPlatform = WorkerPlatform<SyncJob, SyncReply>;

/** The first message of a worker that runs. */
export const WORKER_READY = { ready: true } as const;

export function isReadyMessage(message: unknown): boolean {
  return typeof message === "object" && message !== null && (message as { ready?: unknown }).ready === true;
}

/** The page's module workers; none where the platform has no Worker (Node, a test). */
export function webSyncWorkerPlatform(): SyncWorkerPlatform | null {
  const start = webWorker<SyncJob, SyncReply>(() => new Worker(new URL("./syncBody.worker.ts", import.meta.url), { type: "module" }), {
    ready: isReadyMessage,
  });
  if (!start) return null;
  // One core stays with the page, so it keeps painting while the workers decrypt.
  return { parallelism: Math.max(2, (globalThis.navigator?.hardwareConcurrency || 2) - 1), start };
}
