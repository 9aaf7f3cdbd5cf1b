// What the sync workers do, as plain functions that the calling thread runs
// too when no worker can: one reads the server's answer (its bytes) into the
// small part without items and the items in chunks of bytes; the others
// decrypt one chunk each. Only bytes and decrypted items cross threads.
import {
  applySyncChanges,
  readSyncBody,
  type SkippedRecordReport,
  type SyncChange,
  type SyncData,
  type SyncHead,
  syncHead,
  UnreadableAnswerError,
} from "../server_api";
import {
  type CipherChunkReply,
  CHUNKS_PER_WORKER,
  type RawUnlockedKeys,
  runCipherChunkJob,
  type ServerCipher,
  splitIntoChunks,
  workerCountFor,
} from "../vault_crypto";

export interface ReadJob {
  kind: "read";
  id: number;
  /** The answer's bytes; they come back in the reply. */
  body: ArrayBuffer;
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
      skipped: Array<[list: string, id: string | null]>;
    }
  | { id: number; ok: false; unreadable: boolean; message: string; body: ArrayBuffer };

export interface DecryptJob {
  kind: "decrypt";
  id: number;
  chunk: ArrayBuffer;
  keys: RawUnlockedKeys;
}

/** A failed chunk comes back with the reply, so the calling thread can decrypt it. */
export type DecryptReply = CipherChunkReply & { chunk?: ArrayBuffer };

export type SyncJob = ReadJob | DecryptJob;
export type SyncReply = ReadReply | DecryptReply;

/** The vault the body and the changes make, checked as `readSyncData` checks it. */
export function readChangedSync(body: Uint8Array, changes: readonly SyncChange[], skipped?: SkippedRecordReport): SyncData {
  return applySyncChanges(readSyncBody(body, skipped), changes);
}

/** How many chunks the items are split into: none on this thread for a small vault. */
export function chunkCountFor(items: number, parallelism: number): number {
  return Math.max(1, workerCountFor(items, parallelism) * CHUNKS_PER_WORKER);
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function chunkBytes(ciphers: readonly ServerCipher[]): ArrayBuffer {
  return encoder.encode(JSON.stringify(ciphers)).buffer as ArrayBuffer;
}

export function chunkCiphers(chunk: ArrayBuffer): ServerCipher[] {
  return JSON.parse(decoder.decode(chunk)) as ServerCipher[];
}

/** The items of `sync` in the chunks a reader of `chunks` chunks makes; the calling thread's way back to a lost chunk. */
export function itemChunks(sync: SyncData, chunks: number): ServerCipher[][] {
  return splitIntoChunks(sync.ciphers, chunks);
}

export function runReadJob(job: ReadJob): ReadReply {
  const skipped: Array<[string, string | null]> = [];
  let sync: SyncData;
  try {
    sync = readChangedSync(new Uint8Array(job.body), job.changes, (list, id) => skipped.push([list, id]));
  } catch (error) {
    const unreadable = error instanceof UnreadableAnswerError;
    return { id: job.id, ok: false, unreadable, message: error instanceof Error ? error.message : String(error), body: job.body };
  }
  const chunks = itemChunks(sync, chunkCountFor(sync.ciphers.length, job.parallelism)).map(chunkBytes);
  return { id: job.id, ok: true, head: syncHead(sync), chunks, body: job.body, skipped };
}

export function runDecryptJob(job: DecryptJob): DecryptReply {
  try {
    const reply = runCipherChunkJob({ id: job.id, ciphers: chunkCiphers(job.chunk), keys: job.keys });
    return reply.ok ? reply : { ...reply, chunk: job.chunk };
  } catch (error) {
    return { id: job.id, ok: false, message: error instanceof Error ? error.message : String(error), chunk: job.chunk };
  }
}

export function runSyncJob(job: SyncJob): SyncReply {
  return job.kind === "read" ? runReadJob(job) : runDecryptJob(job);
}

/** The buffers a reply moves back instead of copying. */
export function replyTransfer(reply: SyncReply): ArrayBuffer[] {
  if ("body" in reply) return "chunks" in reply ? [reply.body, ...reply.chunks] : [reply.body];
  return "chunk" in reply && reply.chunk ? [reply.chunk] : [];
}

/** The answer to a job whose reply could not be sent: its buffers go back with it. */
export function unsentReply(job: SyncJob, error: unknown): SyncReply {
  const message = error instanceof Error ? error.message : String(error);
  if (job.kind === "read") return { id: job.id, ok: false, unreadable: false, message, body: job.body };
  return { id: job.id, ok: false, message, chunk: job.chunk };
}
