// Reads and decrypts the sync answer off the page's script thread.
import { loadTextOpener } from "../vault_crypto";
import type { SyncJob, SyncReply } from "./syncBodyJobs";
import { handleSyncJob } from "./syncJobHandler";
import { WORKER_READY } from "./syncWorkerPlatform";

interface WorkerScope {
  onmessage: ((event: MessageEvent<SyncJob>) => void) | null;
  postMessage(message: SyncReply | typeof WORKER_READY, transfer?: Transferable[]): void;
}

const scope = globalThis as unknown as WorkerScope;

scope.onmessage = (event) => handleSyncJob(event.data, (reply, transfer) => scope.postMessage(reply, transfer));

// Nothing is handed over before this: bytes moved to a worker that never ran would be lost.
void loadTextOpener().then(() => scope.postMessage(WORKER_READY));
