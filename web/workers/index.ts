// Worker threads for the roads that run off the page's thread: the sync road's
// pool, the Argon2id lanes and its one-thread fill, the import file's reader
// and the file MAC. Node's worker threads, for tests and benchmarks, are in
// `node.ts`.
export { IdleEnd, WORKER_IDLE_MS } from "./idleEnd";
export {
  offThread,
  runInWorker,
  startSession,
  type StartWorker,
  webWorker,
  WorkerFailure,
  type WorkerPort,
  type WorkerSession,
} from "./workerThread";
