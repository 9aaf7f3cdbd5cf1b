// The Node form of syncBody.worker.ts, so that tests and benchmarks run the
// same jobs through worker threads.
import { readFileSync } from "node:fs";
import { parentPort } from "node:worker_threads";
import { installTextOpener } from "../vault_crypto";
import type { SyncJob } from "./syncBodyJobs";
import { handleSyncJob } from "./syncJobHandler";
import { WORKER_READY } from "./syncWorkerPlatform";

const port = parentPort!;

port.on("message", (job: SyncJob) => handleSyncJob(job, (reply, transfer) => port.postMessage(reply, transfer)));

installTextOpener(new WebAssembly.Module(readFileSync(new URL("../vault_crypto/text_open.wasm", import.meta.url))));
port.postMessage(WORKER_READY);
