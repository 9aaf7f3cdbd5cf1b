// The sync workers' platform in Node: worker threads running the same jobs as
// the page's workers. Tests and benchmarks install it; the page never imports
// this file.
import { availableParallelism } from "node:os";
import { nodeWorker } from "../workers/node";
import type { SyncJob, SyncReply } from "./syncBodyJobs";
import { isReadyMessage, type SyncWorkerPlatform } from "./syncWorkerPlatform";
import { isPartialReply } from "./workerPool";

export function nodeSyncWorkerPlatform(parallelism = availableParallelism()): SyncWorkerPlatform {
  return {
    parallelism,
    start: nodeWorker<SyncJob, SyncReply>(new URL("./syncBody.node-worker.mjs", import.meta.url), {
      ready: isReadyMessage,
      // A stream's partial replies tell of a job still under way.
      endsJob: (message) => !isPartialReply(message),
    }),
  };
}
