// The Node form of syncBody.worker.ts, so that tests and benchmarks run the
// same jobs through worker threads.
import { parentPort } from "node:worker_threads";
import { replyTransfer, runSyncJob, type SyncJob, unsentReply } from "./syncBodyJobs";
import { WORKER_READY } from "./syncWorkerPlatform";

const port = parentPort!;

port.on("message", (job: SyncJob) => {
  const reply = runSyncJob(job);
  try {
    port.postMessage(reply, replyTransfer(reply));
  } catch (error) {
    const unsent = unsentReply(job, error);
    port.postMessage(unsent, replyTransfer(unsent));
  }
});

port.postMessage(WORKER_READY);
