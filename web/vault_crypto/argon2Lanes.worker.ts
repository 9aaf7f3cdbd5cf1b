// Fills its share of an Argon2id derivation's lanes, trading segments with the other lane workers.
import { type FromLaneWorker, laneWorker, type ToLaneWorker } from "./argon2Lanes";

interface WorkerScope {
  onmessage: ((event: MessageEvent<ToLaneWorker>) => void) | null;
  postMessage(message: FromLaneWorker, transfer: Transferable[]): void;
}

const scope = globalThis as unknown as WorkerScope;
const handle = laneWorker((message, transfer) => scope.postMessage(message, transfer));

scope.onmessage = (event) => handle(event.data);
