// The sync workers' platform in the page, and the start-up handshake that
// the Node form shares: jobs wait until the worker said it runs, because a
// job hands its bytes over (they leave this thread) and a worker that never
// started would take them with it.
import { type PoolWorker, type WorkerPlatform } from "./workerPool";
import type { SyncJob, SyncReply } from "./syncBodyJobs";

export type SyncWorkerPlatform = WorkerPlatform<SyncJob, SyncReply>;

/** The first message of a worker that runs. */
export const WORKER_READY = { ready: true } as const;

export function isReadyMessage(message: unknown): boolean {
  return typeof message === "object" && message !== null && (message as { ready?: unknown }).ready === true;
}

/** A worker whose posts wait for its first message; `send` posts for real. */
export function readyGate(send: (job: SyncJob, transfer: Transferable[]) => void, terminate: () => void) {
  let ready = false;
  const queued: Array<[SyncJob, Transferable[]]> = [];
  const worker: PoolWorker<SyncJob> = {
    post(job, transfer = []) {
      if (ready) send(job, transfer);
      else queued.push([job, transfer]);
    },
    terminate,
  };
  const opened = () => {
    ready = true;
    for (const [job, transfer] of queued.splice(0)) send(job, transfer);
  };
  return { worker, opened };
}

/** The page's module workers; none where the platform has no Worker (Node, a test). */
export function webSyncWorkerPlatform(): SyncWorkerPlatform | null {
  if (typeof globalThis.Worker !== "function") return null;
  return {
    // One core stays with the page, so it keeps painting while the workers decrypt.
    parallelism: Math.max(2, (globalThis.navigator?.hardwareConcurrency || 2) - 1),
    start(events) {
      const worker = new Worker(new URL("./syncBody.worker.ts", import.meta.url), { type: "module" });
      const gate = readyGate(
        (job, transfer) => worker.postMessage(job, transfer),
        () => worker.terminate(),
      );
      worker.onmessage = (event: MessageEvent<SyncReply>) => (isReadyMessage(event.data) ? gate.opened() : events.reply(event.data));
      worker.onerror = (event: ErrorEvent) => {
        event.preventDefault();
        events.fail(event.message || "the worker script failed to load");
      };
      worker.onmessageerror = () => events.fail("a reply could not be read");
      return gate.worker;
    },
  };
}
