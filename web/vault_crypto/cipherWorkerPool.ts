// Decrypts a vault's parsed items in parallel: the items are split into
// chunks for the workers of a pool (workerPool.ts). Where no worker can run,
// or one fails, its chunk is decrypted on the calling thread instead.
import {
  type CipherChunkJob,
  type CipherChunkReply,
  decryptCipherChunk,
  type RawUnlockedKeys,
  rawUnlockedKeys,
  splitIntoChunks,
} from "./cipherChunks";
import { warnCipherFailure } from "./decryptCipher";
import type { DecryptedCipher } from "./decryptedCipher";
import type { ServerCipher } from "./serverCipher";
import type { UnlockedKeys } from "./unlockedKeys";
import { type PoolWorker, WorkerPool, type WorkerPlatform } from "./workerPool";

export { POOL_IDLE_MS } from "./workerPool";

/** A running worker as the pool sees it. */
export type CipherChunkWorker = PoolWorker<CipherChunkJob>;

/** What the pool needs of the platform: how many workers, and how one starts. */
export type CipherWorkerPlatform = WorkerPlatform<CipherChunkJob, CipherChunkReply>;

// Below this many items per worker, starting and copying cost more than the work.
export const MIN_ITEMS_PER_WORKER = 1_000;
const MAX_WORKERS = 8;
// Reading the first replies overlaps the workers' second chunks.
export const CHUNKS_PER_WORKER = 2;

/** The page's module workers; none where the platform has no Worker (Node, a test). */
function webWorkerPlatform(): CipherWorkerPlatform | null {
  if (typeof globalThis.Worker !== "function") return null;
  return {
    parallelism: globalThis.navigator?.hardwareConcurrency || 2,
    start(events) {
      const worker = new Worker(new URL("./cipherChunk.worker.ts", import.meta.url), { type: "module" });
      worker.onmessage = (event: MessageEvent<CipherChunkReply>) => events.reply(event.data);
      worker.onerror = (event: ErrorEvent) => {
        event.preventDefault();
        events.fail(event.message || "the worker script failed to load");
      };
      worker.onmessageerror = () => events.fail("a reply could not be read");
      return { post: (job) => worker.postMessage(job), terminate: () => worker.terminate() };
    },
  };
}

const pool = new WorkerPool<CipherChunkJob, CipherChunkReply>(webWorkerPlatform);

/** Replaces the platform (Node's worker threads, a test double, or none); stops the current pool. */
export function setCipherWorkerPlatform(platform: CipherWorkerPlatform | null): void {
  pool.setPlatform(platform);
}

/**
 * How many workers a vault of `count` items is split across; 0 means the
 * calling thread, also on a single core, where one worker only adds the copies.
 */
export function workerCountFor(count: number, parallelism: number): number {
  if (parallelism < 2) return 0;
  return Math.min(Math.floor(parallelism), MAX_WORKERS, Math.floor(count / MIN_ITEMS_PER_WORKER));
}

/** `decryptCipher` of every item, in their order, with the same failure flags and warnings. */
export async function decryptCiphers(ciphers: readonly ServerCipher[], keys: UnlockedKeys): Promise<DecryptedCipher[]> {
  const platform = pool.platform();
  const count = platform ? workerCountFor(ciphers.length, platform.parallelism) : 0;
  if (!platform || count === 0) return decryptCipherChunk(ciphers, keys);
  const raw = rawUnlockedKeys(keys);
  const chunks = splitIntoChunks(ciphers, count * CHUNKS_PER_WORKER);
  return pool.hold(async () => {
    const parts = await Promise.all(chunks.map((chunk, index) => decryptInWorker(index % count, chunk, raw, keys)));
    return parts.flat();
  });
}

async function decryptInWorker(index: number, chunk: ServerCipher[], raw: RawUnlockedKeys, keys: UnlockedKeys): Promise<DecryptedCipher[]> {
  let problem: string;
  try {
    const reply = await pool.run(index, { id: pool.jobId(), ciphers: chunk, keys: raw });
    if (reply.ok) {
      for (const failure of reply.failures) warnCipherFailure(failure.id, failure.error);
      return reply.items;
    }
    problem = reply.message;
  } catch (error) {
    problem = error instanceof Error ? error.message : String(error);
  }
  console.warn("Decryption worker unavailable, decrypting on this thread", problem);
  return decryptCipherChunk(chunk, keys);
}
