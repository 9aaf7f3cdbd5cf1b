// The bulk of a file's encryption: AES-256-CBC through the platform's Web
// Cryptography, HMAC-SHA256 in WebAssembly. A file runs to hundreds of
// megabytes, which the script-thread code of aesCbcHmac takes seconds over.
import { createHMAC, createSHA256 } from "hash-wasm";
import { startSession, webWorker, type WorkerSession } from "../workers";
import { type HmacStream, hmacSha256Stream } from "./aesCbcHmac";
import type { FileMacMessage, FileMacReply } from "./fileMac.worker";
import { bufferSource } from "./primitives";

/** The encryption key of a file, imported once for all its pieces. */
export function aesCbcEncryptionKey(key: Uint8Array): Promise<CryptoKey> {
  return globalThis.crypto.subtle.importKey("raw", bufferSource(key), "AES-CBC", false, ["encrypt"]);
}

/**
 * One piece of a longer CBC encryption: `chain` is the ciphertext block
 * before it (the IV for the first), and a piece other than the last holds
 * whole blocks. Each call pads its output; CBC's blocks depend only on those
 * before them, so the piece's own blocks are the first plain.length bytes
 * and only the last piece keeps its padding.
 */
export async function aesCbcEncryptPiece(
  key: CryptoKey,
  chain: Uint8Array,
  plain: Uint8Array,
  last: boolean,
): Promise<Uint8Array<ArrayBuffer>> {
  if (!last && plain.length % 16 !== 0) throw new RangeError("a piece before the last must hold whole blocks");
  const out = new Uint8Array(
    await globalThis.crypto.subtle.encrypt({ name: "AES-CBC", iv: bufferSource(chain) }, key, bufferSource(plain)),
  );
  return last ? out : out.subarray(0, plain.length);
}

/** HMAC-SHA256 fed piece by piece; on the script thread when WebAssembly cannot start. */
export async function fileMacStream(key: Uint8Array): Promise<HmacStream> {
  let mac: Awaited<ReturnType<typeof createHMAC>>;
  try {
    mac = await createHMAC(createSHA256(), key);
  } catch {
    return hmacSha256Stream(key);
  }
  mac.init();
  const stream: HmacStream = {
    update(part) {
      mac.update(part);
      return stream;
    },
    digest: () => mac.digest("binary"),
  };
  return stream;
}

/** A MAC fed piece by piece whose digest comes later; the pieces given are the caller's no more. */
export interface FileMac {
  update(part: Uint8Array<ArrayBuffer>): void;
  digest(): Promise<Uint8Array>;
  /** Ends a MAC whose digest will not be asked for. */
  stop(): void;
}

/**
 * The MAC in a Web Worker where the platform has one, else here. A worker
 * that fails (it would not start, say) rejects the digest: the caller then
 * computes it again from its own copy of the pieces.
 */
export async function startFileMac(key: Uint8Array): Promise<FileMac> {
  let session: WorkerSession<FileMacMessage, FileMacReply>;
  try {
    session = startSession(
      webWorker<FileMacMessage, FileMacReply>(() => new Worker(new URL("./fileMac.worker.ts", import.meta.url), { type: "module" })),
    );
  } catch {
    // No workers here (Node) or none allowed.
    const mac = await fileMacStream(key);
    return { update: (part) => void mac.update(part), digest: async () => mac.digest(), stop: () => {} };
  }
  session.post({ key: key.slice() });
  return {
    // Moved, not copied: the piece's bytes are in a Blob by now.
    update: (part) => session.post({ part }, [part.buffer]),
    digest: async () => {
      session.post({ digest: true });
      const reply = await session.answer;
      if (!reply.ok) throw new Error(reply.message);
      return reply.mac;
    },
    stop: session.stop,
  };
}
