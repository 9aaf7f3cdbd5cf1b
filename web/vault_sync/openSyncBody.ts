// A sync answer from its bytes to the decrypted vault. The bytes move (not
// copied) to one worker, which reads and checks them and splits the items
// into chunks of bytes; this thread builds the keys from the small part
// without items (organisation keys need the RSA key) and hands each chunk to
// a worker. What comes back: that small part, the decrypted items chunk by
// chunk (so no one message holds this thread long), and the bytes for the
// cache. Without workers, or when one fails, the same functions run here.
import { movableBuffer, reasonOf } from "../bytes";
import { type SyncHead, syncHead, warnSkippedRecord } from "../server_api";
import { type SyncChange } from "./syncChanges";
import {
  CHUNKS_PER_WORKER,
  type DecryptedCipher,
  decryptCipherChunk,
  type DecryptedVault,
  keepSearchableTexts,
  type RawUnlockedKeys,
  rawUnlockedKeys,
  type ServerCipher,
  type UnlockedKeys,
  warnCipherFailure,
  workerCountFor,
} from "../vault_crypto";
import { vaultFrom } from "./vaultFrom";
import {
  applyItemChanges,
  chunkItems,
  type DecryptReply,
  readChangedSync,
  type ReadReply,
  splitSyncBody,
  unreadableReply,
} from "./syncBodyJobs";
import { setSyncWorkerPlatform, syncPool as pool } from "./syncPool";
import type { ItemPlaces } from "./itemPlaces";

export { setSyncWorkerPlatform };

// A smaller answer is read here: starting workers would cost more than it saves.
export const MIN_WORKER_BODY_BYTES = 256 * 1024;
// A login item takes about this much of the answer; smaller ones start fewer workers ahead, never more.
export const ESTIMATED_ITEM_BYTES = 1_536;

export interface OpenedSync {
  head: SyncHead;
  keys: UnlockedKeys;
  vault: DecryptedVault;
  /** The bytes that were read, back on this thread. */
  body: Uint8Array;
  /** Where each item stands in them, when known (a server's answer). */
  places?: ItemPlaces | null;
}

/** Builds the unlocked keys from the answer's profile, once it is known. */
export type KeysFor = (head: Pick<SyncHead, "profile">) => Promise<UnlockedKeys>;

/**
 * The vault of `body` with `changes` applied. An answer that is not a vault
 * throws `UnreadableAnswerError`; single bad records are left out with a
 * warning, items that cannot be decrypted keep their place flagged.
 */
export async function openSyncBody(body: Uint8Array, changes: readonly SyncChange[], keysFor: KeysFor): Promise<OpenedSync> {
  const platform = pool.platform();
  if (!platform || platform.parallelism < 2 || body.byteLength < MIN_WORKER_BODY_BYTES) return openHere(body, changes, keysFor);
  return pool.hold(() => openInWorkers(platform.parallelism, body, changes, keysFor));
}

// Enough made-up items for the engine to compile the decryption's code, a few milliseconds of a worker's time.
const WARMING_ITEMS = 1_000;

/**
 * Starts the workers a large vault (of `expectedItems`, when known) would be
 * opened in, each taking made-up items down the decryption's road, so that an
 * unlock or a sync soon after finds them running and compiled (they end once
 * idle, as after any job); none for a vault too small for workers.
 */
export function warmSyncWorkers(expectedItems = Number.MAX_SAFE_INTEGER): void {
  const platform = pool.platform();
  if (!platform || platform.parallelism < 2) return;
  const count = workerCountFor(expectedItems, platform.parallelism);
  if (count < 2) return;
  pool.warm(count);
  for (let index = 0; index < count; index++) {
    pool.run(index, { kind: "warm", id: pool.jobId(), items: WARMING_ITEMS }).catch(() => {});
  }
}

async function openHere(body: Uint8Array, changes: readonly SyncChange[], keysFor: KeysFor): Promise<OpenedSync> {
  const sync = readChangedSync(body, changes);
  const head = syncHead(sync);
  const keys = await keysFor(head);
  return { head, keys, vault: await vaultFrom(head, decryptCipherChunk(sync.ciphers, keys), keys), body };
}

async function openInWorkers(parallelism: number, body: Uint8Array, changes: readonly SyncChange[], keysFor: KeysFor): Promise<OpenedSync> {
  const buffer = movableBuffer(body);
  const size = buffer.byteLength;
  // The decrypting workers start while the answer is read, as many as its size suggests.
  pool.warm(workerCountFor(Math.floor(size / ESTIMATED_ITEM_BYTES), parallelism));
  let read: ReadReply;
  try {
    read = (await pool.run(0, { kind: "read", id: pool.jobId(), body: buffer, changes, parallelism }, [buffer])) as ReadReply;
  } catch (error) {
    // Bytes handed to a worker that then stopped are gone with it.
    if (buffer.byteLength !== size) throw new Error(`The vault could not be read: ${reasonOf(error)}`, { cause: error });
    console.warn("Sync worker unavailable, reading the vault on this thread", reasonOf(error));
    return openHere(new Uint8Array(buffer), changes, keysFor);
  }
  const bytes = new Uint8Array(read.body);
  if (!read.ok) {
    if (read.unreadable) throw unreadableReply(read);
    console.warn("Sync worker unavailable, reading the vault on this thread", read.message);
    return openHere(bytes, changes, keysFor);
  }
  for (const [list, id] of read.skipped) warnSkippedRecord(list, id);
  const { head, chunks } = read;
  const keys = await keysFor(head);
  let items: DecryptedCipher[];
  if (chunks.length === 1) {
    items = decryptCipherChunk(chunkItems(chunks[0]), keys);
  } else {
    // A chunk lost with a worker that stopped is found again in the bytes, split alike.
    let again: ArrayBuffer[] | null = null;
    const lost = (index: number) => chunkItems((again ??= splitSyncBody(bytes, changes, parallelism, () => {}).chunks)[index]);
    const workers = Math.max(1, Math.floor(chunks.length / CHUNKS_PER_WORKER));
    const raw = rawUnlockedKeys(keys);
    const parts = await Promise.all(chunks.map((chunk, index) => decryptChunk(index % workers, chunk, raw, keys, () => lost(index))));
    items = parts.flat();
  }
  items = applyItemChanges(items, changes, keys);
  const vault = await vaultFrom(head, items, keys);
  // The last replies and the sort by name take one frame, the store's drawing of the vault the next:
  // together they would hold a large vault's frame far longer.
  await afterNextFrame();
  return { head, keys, vault, body: bytes };
}

/** Resolves once the page has drawn a frame (at once where nothing draws: Node, a worker). */
export function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => {
    const later = () => setTimeout(resolve, 0);
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(later);
    else later();
  });
}

/** A chunk's items, decrypted by worker `worker`, or here when it cannot; `lost` finds them again when the worker kept the chunk. */
export async function decryptChunk(
  worker: number,
  chunk: ArrayBuffer,
  raw: RawUnlockedKeys,
  keys: UnlockedKeys,
  lost: () => ServerCipher[] | Promise<ServerCipher[]>,
): Promise<DecryptedCipher[]> {
  const size = chunk.byteLength;
  let reply: DecryptReply;
  try {
    reply = (await pool.run(worker, { kind: "decrypt", id: pool.jobId(), chunk, keys: raw }, [chunk])) as DecryptReply;
  } catch (error) {
    reply = { id: 0, ok: false, unreadable: false, message: reasonOf(error), chunk: chunk.byteLength === size ? chunk : undefined };
  }
  if (reply.ok) {
    for (const [list, id] of reply.skipped) warnSkippedRecord(list, id);
    for (const failure of reply.failures) warnCipherFailure(failure.id, failure.error);
    const items = JSON.parse(reply.items) as DecryptedCipher[];
    keepSearchableTexts(items, reply.texts);
    return items;
  }
  if (reply.unreadable) throw unreadableReply(reply);
  const problem = reply.message;
  const back = reply.chunk;
  console.warn("Decryption worker unavailable, decrypting on this thread", problem);
  return decryptCipherChunk(back ? chunkItems(back) : await lost(), keys);
}
