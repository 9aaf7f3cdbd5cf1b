// The Node form of syncBody.worker.ts, so that tests and benchmarks run the
// same jobs through worker threads.
import { parentPort } from "node:worker_threads";
import type { SyncJob } from "./syncBodyJobs";
import { handleSyncJob } from "./syncJobHandler";
import { WORKER_READY } from "./syncWorkerPlatform";

const port = parentPort!;

port.on("message", (job: SyncJob) => handleSyncJob(job, (reply, transfer) => port.postMessage(reply, transfer)));

port.postMessage(WORKER_READY);
