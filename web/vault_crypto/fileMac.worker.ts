// The HMAC-SHA256 of a file being encrypted, off the page's script thread,
// so that it runs beside the encryption of the next piece.
import { createHMAC, createSHA256 } from "hash-wasm";
import { reasonOf, releaseBuffer } from "../bytes";

export type FileMacMessage = { key: Uint8Array } | { part: Uint8Array } | { digest: true };
export type FileMacReply = { ok: true; mac: Uint8Array } | { ok: false; message: string };

interface WorkerScope {
  onmessage: ((event: MessageEvent<FileMacMessage>) => void) | null;
  postMessage(message: FileMacReply): void;
}

const scope = globalThis as unknown as WorkerScope;
let mac: Awaited<ReturnType<typeof createHMAC>> | null = null;
// Messages are handled in order, though the first one waits for WebAssembly.
let queue: Promise<void> = Promise.resolve();

async function handle(message: FileMacMessage): Promise<void> {
  if ("key" in message) {
    mac = await createHMAC(createSHA256(), message.key);
    mac.init();
  } else if ("part" in message) {
    mac!.update(message.part);
    releaseBuffer(message.part.buffer);
  } else {
    scope.postMessage({ ok: true, mac: mac!.digest("binary") });
  }
}

scope.onmessage = (event) => {
  queue = queue
    .then(() => handle(event.data))
    .catch((error: unknown) => {
      scope.postMessage({ ok: false, message: reasonOf(error) });
      scope.onmessage = null;
    });
};
