// The Node form of cipherChunk.worker.ts, so that tests and benchmarks run the
// same chunks through worker threads.
import { parentPort } from "node:worker_threads";
import { type CipherChunkJob, runCipherChunkJob } from "./cipherChunks";

const port = parentPort!;

port.on("message", (job: CipherChunkJob) => {
  const reply = runCipherChunkJob(job);
  try {
    port.postMessage(reply);
  } catch (error) {
    port.postMessage({ id: job.id, ok: false, message: error instanceof Error ? error.message : String(error) });
  }
});
