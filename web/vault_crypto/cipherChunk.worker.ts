// Decrypts chunks of a vault's items off the page's script thread.
import { type CipherChunkJob, type CipherChunkReply, runCipherChunkJob } from "./cipherChunks";

interface WorkerScope {
  onmessage: ((event: MessageEvent<CipherChunkJob>) => void) | null;
  postMessage(message: CipherChunkReply): void;
}

const scope = globalThis as unknown as WorkerScope;

scope.onmessage = (event) => {
  const reply = runCipherChunkJob(event.data);
  try {
    scope.postMessage(reply);
  } catch (error) {
    // A reply that cannot be cloned must still answer, so the page decrypts the chunk itself.
    scope.postMessage({ id: event.data.id, ok: false, message: error instanceof Error ? error.message : String(error) });
  }
};
