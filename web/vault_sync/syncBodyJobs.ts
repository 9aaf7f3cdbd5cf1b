// What the sync workers do, as plain functions that the calling thread runs
// too when no worker can: one reads the server's answer (its bytes) into the
// small part without items and the items in chunks of bytes, found without
// parsing them; the others parse, check and decrypt one chunk each. Only bytes
// and decrypted items cross threads.
import { movableBuffer, reasonOf } from "../bytes";
import type { BodySource } from "../host_bindings";
import {
  fittingItems,
  readSyncBody,
  refuseRepeatedMembers,
  type SkippedRecordReport,
  type SyncData,
  type ServerProfile,
  type SyncHead,
  syncHead,
  UnreadableAnswerError,
} from "../server_api";
import { applySyncChanges, changedList as changedListOf, type SyncChange } from "./syncChanges";
import { findItemList, itemRange, withoutItems } from "./syncBodyItems";
import { type EncryptJob, type EncryptReply, runEncryptJob } from "./encryptJobs";
import {
  type CipherFailure,
  CipherKind,
  CHUNKS_PER_WORKER,
  decryptCipherChunk,
  type DecryptedCipher,
  encryptCipherSync,
  newCipher,
  type RawUnlockedKeys,
  rawUnlockedKeys,
  searchableText,
  type ServerCipher,
  splitIntoChunks,
  SymmetricKey,
  type UnlockedKeys,
  unlockedKeysFromRaw,
  wipeKey,
  workerCountFor,
} from "../vault_crypto";
import type { ItemPlaces } from "./itemPlaces";

export type Skipped = Array<[list: string, id: string | null]>;

export interface ReadJob {
  kind: "read";
  id: number;
  /** The answer's bytes; they come back in the reply. */
  body: ArrayBuffer;
  /** Applied to the part without items; the items' changes are applied once they are decrypted. */
  changes: readonly SyncChange[];
  parallelism: number;
}

export type ReadReply =
  | {
      id: number;
      ok: true;
      head: SyncHead;
      /** Each a JSON list of items, in their order. */
      chunks: ArrayBuffer[];
      body: ArrayBuffer;
      skipped: Skipped;
    }
  | { id: number; ok: false; unreadable: boolean; message: string; body: ArrayBuffer };

/** The error of a reply that found the answer unreadable, with the reason it gave. */
export function unreadableReply(reply: { message: string }): UnreadableAnswerError {
  const error = new UnreadableAnswerError(200, null);
  error.message = reply.message;
  return error;
}

export interface DecryptJob {
  kind: "decrypt";
  id: number;
  chunk: ArrayBuffer;
  keys: RawUnlockedKeys;
}

export type DecryptReply =
  /**
   * The items as JSON text: the page's thread parses that far faster than it
   * takes the objects from a message. With them each item's searchable text,
   * which the page would otherwise make in one go once the vault is in.
   */
  | { id: number; ok: true; items: string; texts: string[]; failures: CipherFailure[]; skipped: Skipped }
  /** A failed chunk comes back with the reply, so the calling thread can do it; an unreadable one fails the answer. */
  | { id: number; ok: false; unreadable: boolean; message: string; chunk?: ArrayBuffer };

/** Made-up items under a throwaway key take the decryption's road once, so a new worker's engine has compiled it before a vault comes. */
export interface WarmJob {
  kind: "warm";
  id: number;
  items: number;
}

/** `items`: how many of the made-up items came out whole. */
export type WarmReply = { id: number; ok: boolean; items: number };

/** The answer read as it comes by one worker (`runStreamJob`), which tells of what is whole as it goes. */
export interface StreamJob {
  kind: "stream";
  id: number;
  source: BodySource;
  /** How many items a chunk handed on while the answer comes holds. */
  chunkItems: number;
  /** How many chunks the items left at the end are split into: one for each decrypting worker. */
  pieces: number;
}

/** Told while the job runs: the profile once it is whole, then the items in order, a chunk at a time. */
export type StreamPartial =
  { id: number; partial: "profile"; profile: ServerProfile } | { id: number; partial: "items"; chunk: StreamChunk };

/** Items `from` to `to` (not included) of the answer, as a JSON list of their bytes. */
export interface StreamChunk {
  from: number;
  to: number;
  bytes: ArrayBuffer;
}

export type StreamReply =
  | {
      id: number;
      ok: true;
      /**
       * The answer was not in the usual form: the chunks handed on before
       * count for nothing, and `chunks` are all the items, split as a whole
       * answer's read splits them (`from` and `to` are then -1).
       */
      afresh: boolean;
      head: SyncHead;
      /** The items not handed on yet. */
      chunks: StreamChunk[];
      body: ArrayBuffer;
      skipped: Skipped;
      /** Where each item stands in the body, for the cache; null when not every item's id could be read so. */
      places: ItemPlaces | null;
    }
  | { id: number; ok: false; unreadable: boolean; readFailed: boolean; message: string };

export type SyncJob = ReadJob | DecryptJob | EncryptJob | WarmJob | StreamJob;
/** A partial reply tells of its job's progress; the job's own reply comes after. */
export type SyncReply = ReadReply | DecryptReply | EncryptReply | WarmReply | StreamReply | StreamPartial;

/** The vault the body and the changes make, checked as `readSyncData` checks it: the calling thread's whole read. */
export function readChangedSync(body: Uint8Array, changes: readonly SyncChange[], skipped?: SkippedRecordReport): SyncData {
  return applySyncChanges(readSyncBody(body, skipped), changes);
}

/** How many chunks the items are split into: one, decrypted on the calling thread, for a small vault. */
function chunkCountFor(items: number, parallelism: number): number {
  return Math.max(1, workerCountFor(items, parallelism) * CHUNKS_PER_WORKER);
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

/**
 * The part without items (checked, with `changes` of the other lists applied)
 * and the items in chunks of bytes. The same body always gives the same chunks.
 */
export function splitSyncBody(
  body: Uint8Array,
  changes: readonly SyncChange[],
  parallelism: number,
  skipped?: SkippedRecordReport,
): { head: SyncHead; chunks: ArrayBuffer[] } {
  const others = changes.filter((change) => change.list !== "ciphers");
  const list = findItemList(body);
  if (!list) {
    // Not in the usual form: read whole, by the same rules, and the items written out again.
    const sync = readSyncBody(body, skipped);
    const chunks = splitIntoChunks(sync.ciphers, chunkCountFor(sync.ciphers.length, parallelism));
    const head = syncHead(applySyncChanges(sync, others));
    return { head, chunks: (chunks.length ? chunks : [[]]).map((chunk) => movableBuffer(encoder.encode(JSON.stringify(chunk)))) };
  }
  const head = syncHead(applySyncChanges(readSyncBody(withoutItems(body, list), skipped), others));
  const count = Math.min(chunkCountFor(list.count, parallelism), Math.max(1, list.count));
  const chunks: ArrayBuffer[] = [];
  for (let i = 0; i < count; i++) {
    const from = Math.floor((i * list.count) / count);
    const to = Math.floor(((i + 1) * list.count) / count);
    chunks.push(to > from ? movableBuffer(itemRange(body, list, from, to)) : movableBuffer(encoder.encode("[]")));
  }
  return { head, chunks };
}

/** A chunk's items that have their shape; a chunk that is not JSON makes the whole answer unreadable. */
export function chunkItems(chunk: ArrayBuffer, skipped?: SkippedRecordReport): ServerCipher[] {
  const text = decoder.decode(chunk);
  let list: unknown;
  try {
    list = JSON.parse(text);
  } catch {
    throw new UnreadableAnswerError(200, null);
  }
  if (!Array.isArray(list)) throw new UnreadableAnswerError(200, null);
  refuseRepeatedMembers(text);
  return fittingItems(list, skipped);
}

/** The items' changes, applied to the decrypted items as they were to the encrypted ones. */
export function applyItemChanges(items: DecryptedCipher[], changes: readonly SyncChange[], keys: UnlockedKeys): DecryptedCipher[] {
  let changed = items;
  for (const change of changes) {
    if (change.list !== "ciphers") continue;
    if ("put" in change) {
      const [item] = decryptCipherChunk([change.put as ServerCipher], keys);
      changed = changedListOf(changed, { put: item, keepPlace: change.keepPlace });
    } else if ("replace" in change) {
      const [item] = decryptCipherChunk([change.replace as ServerCipher], keys);
      changed = changedListOf(changed, { replace: item });
    } else {
      changed = changedListOf(changed, change);
    }
  }
  return changed;
}

function runReadJob(job: ReadJob): ReadReply {
  const skipped: Skipped = [];
  try {
    const { head, chunks } = splitSyncBody(new Uint8Array(job.body), job.changes, job.parallelism, (list, id) => skipped.push([list, id]));
    return { id: job.id, ok: true, head, chunks, body: job.body, skipped };
  } catch (error) {
    const unreadable = error instanceof UnreadableAnswerError;
    return { id: job.id, ok: false, unreadable, message: reasonOf(error), body: job.body };
  }
}

function runDecryptJob(job: DecryptJob): DecryptReply {
  const skipped: Skipped = [];
  const failures: CipherFailure[] = [];
  try {
    const ciphers = chunkItems(job.chunk, (list, id) => skipped.push([list, id]));
    const items = decryptCipherChunk(ciphers, unlockedKeysFromRaw(job.keys), (id, error) => failures.push({ id, error }));
    return { id: job.id, ok: true, items: JSON.stringify(items), texts: items.map(searchableText), failures, skipped };
  } catch (error) {
    const unreadable = error instanceof UnreadableAnswerError;
    // Only a broken job gets here (a key of the wrong length): items never throw.
    return { id: job.id, ok: false, unreadable, message: reasonOf(error), chunk: job.chunk };
  }
}

/** A login as the vault holds many: each of its texts encrypted, a website, an old password. */
function madeUpItem(keys: UnlockedKeys, index: number): object {
  const item = newCipher(CipherKind.Login);
  item.name = `Made-up item ${index}`;
  item.notes = "A note of a sentence or two, as items carry.";
  item.login = {
    ...item.login!,
    username: `someone${index}@example.com`,
    password: `Made-up-${index}-password`,
    totp: "otpauth://totp/Example:someone?secret=JBSWY3DPEHPK3PXP",
    uris: [{ uri: `https://login${index}.example.com/`, match: null }],
  };
  item.passwordHistory = [{ password: `Older-${index}`, lastUsedDate: "2024-01-01T00:00:00.000Z" }];
  return { ...encryptCipherSync(item, keys), id: `made-up-${index}`, revisionDate: "2024-01-01T00:00:00.000Z", edit: true };
}

function runWarmJob(job: WarmJob): WarmReply {
  const key = SymmetricKey.generate();
  const keys: UnlockedKeys = { userKey: key, orgKeys: new Map() };
  try {
    const kinds = Array.from({ length: 16 }, (_, i) => madeUpItem(keys, i));
    const items = Array.from({ length: job.items }, (_, i) => kinds[i % kinds.length]);
    const chunk = movableBuffer(encoder.encode(JSON.stringify(items)));
    const reply = runDecryptJob({ kind: "decrypt", id: job.id, chunk, keys: rawUnlockedKeys(keys) });
    return { id: job.id, ok: reply.ok, items: reply.ok ? job.items - reply.failures.length - reply.skipped.length : 0 };
  } catch {
    return { id: job.id, ok: false, items: 0 };
  } finally {
    wipeKey(key);
  }
}

/** The reply of a job a worker answers at once; a stream is read by `runStreamJob` and answered at its end. */
export function runSyncJob(job: SyncJob): SyncReply {
  if (job.kind === "stream") return unsentReply(job, "a stream's job is not answered at once");
  if (job.kind === "encrypt") return runEncryptJob(job);
  if (job.kind === "warm") return runWarmJob(job);
  return job.kind === "read" ? runReadJob(job) : runDecryptJob(job);
}

/** The buffers a reply moves back instead of copying. */
export function replyTransfer(reply: SyncReply): ArrayBuffer[] {
  if ("partial" in reply) return reply.partial === "items" ? [reply.chunk.bytes] : [];
  if ("body" in reply && "afresh" in reply) return [reply.body, ...reply.chunks.map((chunk) => chunk.bytes)];
  if ("body" in reply) return "chunks" in reply ? [reply.body, ...reply.chunks] : [reply.body];
  return "chunk" in reply && reply.chunk ? [reply.chunk] : [];
}

/** The answer to a job whose reply could not be sent: its buffers go back with it. */
export function unsentReply(job: SyncJob, error: unknown): SyncReply {
  const message = reasonOf(error);
  if (job.kind === "encrypt") return { id: job.id, ok: false, message };
  if (job.kind === "warm") return { id: job.id, ok: false, items: 0 };
  if (job.kind === "stream") return { id: job.id, ok: false, unreadable: false, readFailed: false, message };
  if (job.kind === "read") return { id: job.id, ok: false, unreadable: false, message, body: job.body };
  return { id: job.id, ok: false, unreadable: false, message, chunk: job.chunk };
}
