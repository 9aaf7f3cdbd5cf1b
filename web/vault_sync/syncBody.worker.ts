// Reads and decrypts the sync answer off the page's script thread.
import { replyTransfer, runSyncJob, type SyncJob, type SyncReply, unsentReply } from "./syncBodyJobs";
import { WORKER_READY } from "./syncWorkerPlatform";

interface WorkerScope {
  onmessage: ((event: MessageEvent<SyncJob>) => void) | null;
  postMessage(message: SyncReply | typeof WORKER_READY, transfer?: Transferable[]): void;
}

const scope = globalThis as unknown as WorkerScope;

scope.onmessage = (event) => {
  const reply = runSyncJob(event.data);
  try {
    scope.postMessage(reply, replyTransfer(reply));
  } catch (error) {
    // A reply that cannot be cloned must still answer, so the page does the job itself.
    const unsent = unsentReply(event.data, error);
    scope.postMessage(unsent, replyTransfer(unsent));
  }
};

// Nothing is handed over before this: bytes moved to a worker that never ran would be lost.
scope.postMessage(WORKER_READY);
