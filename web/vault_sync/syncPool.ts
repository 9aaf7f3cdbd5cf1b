// The one pool of sync workers: the sync road decrypts in it, and an import
// encrypts in it, so both share the workers that are already running.
import { WorkerPool } from "./workerPool";
import type { SyncJob, SyncReply } from "./syncBodyJobs";
import { type SyncWorkerPlatform, webSyncWorkerPlatform } from "./syncWorkerPlatform";

export const syncPool = new WorkerPool<SyncJob, SyncReply>(webSyncWorkerPlatform);

/** Replaces the platform (Node's worker threads, a test double, or none); stops the current workers. */
export function setSyncWorkerPlatform(platform: SyncWorkerPlatform | null): void {
  syncPool.setPlatform(platform);
}

// The decrypting workers hold hundreds of megabytes at a large vault, and
// once the vault is open nothing waits for them: a later sync or an import
// starts them again.
const AFTER_OPEN_MS = 2_000;

/** The vault is open: its workers end soon unless another job comes first. */
export function endSyncWorkersSoon(): void {
  syncPool.endIdleAfter(AFTER_OPEN_MS);
}
