// The Node form of argon2Lanes.worker.ts, so that tests and benchmarks run the lanes on worker threads.
import { parentPort } from "node:worker_threads";
import { laneWorker } from "./argon2Lanes";

const port = parentPort!;
port.on(
  "message",
  laneWorker((message, transfer) => port.postMessage(message, transfer as never)),
);
