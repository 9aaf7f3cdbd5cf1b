// Runs Argon2id off the page's script thread: 64 MiB and several passes take
// long enough to freeze the window otherwise.
import { reasonOf } from "../bytes";
import { type Argon2idParams, computeArgon2id } from "./argon2idCompute";

interface WorkerScope {
  onmessage: ((event: MessageEvent<Argon2idParams>) => void) | null;
  postMessage(message: Argon2idReply, transfer?: Transferable[]): void;
}

export type Argon2idReply = { ok: true; hash: Uint8Array } | { ok: false; message: string };

const scope = globalThis as unknown as WorkerScope;

scope.onmessage = (event) => {
  computeArgon2id(event.data).then(
    (hash) => scope.postMessage({ ok: true, hash }, [hash.buffer as ArrayBuffer]),
    (error: unknown) => scope.postMessage({ ok: false, message: reasonOf(error) }),
  );
};
