// Decrypts a vault's items in parallel: the items are split into one chunk per
// worker of a small pool that stays alive between syncs that follow closely,
// and ends once it has been idle a while (idle workers still hold their
// memory). Where no worker can run, or one fails, its chunk is decrypted on
// the calling thread instead.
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

/** A running worker as the pool sees it. */
export interface CipherChunkWorker {
  post(job: CipherChunkJob): void;
  terminate(): void;
}

/** What the pool needs of the platform: how many workers, and how one starts. */
export interface CipherWorkerPlatform {
  parallelism: number;
  start(events: { reply(reply: CipherChunkReply): void; fail(message: string): void }): CipherChunkWorker;
}

// Below this many items per worker, starting and copying cost more than the work.
export const MIN_ITEMS_PER_WORKER = 1_000;
const MAX_WORKERS = 8;
// Reading the first replies overlaps the workers' second chunks.
const CHUNKS_PER_WORKER = 2;
/** How long the pool outlives its last job; a sync's edits and the next sync usually come sooner. */
export const POOL_IDLE_MS = 30_000;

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

class WorkerFailure extends Error {}

class PooledWorker {
  private readonly waiting = new Map<number, { resolve(reply: CipherChunkReply): void; reject(error: Error): void }>();
  private readonly worker: CipherChunkWorker;
  failed = false;
  answered = false;

  constructor(platform: CipherWorkerPlatform) {
    this.worker = platform.start({
      reply: (reply) => {
        this.answered = true;
        const entry = this.waiting.get(reply.id);
        this.waiting.delete(reply.id);
        entry?.resolve(reply);
      },
      fail: (message) => this.fail(message),
    });
  }

  run(job: CipherChunkJob): Promise<CipherChunkReply> {
    if (this.failed) return Promise.reject(new WorkerFailure("the worker has stopped"));
    return new Promise((resolve, reject) => {
      this.waiting.set(job.id, { resolve, reject });
      try {
        this.worker.post(job);
      } catch (error) {
        this.waiting.delete(job.id);
        reject(new WorkerFailure(error instanceof Error ? error.message : String(error)));
      }
    });
  }

  fail(message: string): void {
    if (this.failed) return;
    this.failed = true;
    this.worker.terminate();
    for (const entry of this.waiting.values()) entry.reject(new WorkerFailure(message));
    this.waiting.clear();
  }
}

let chosenPlatform: CipherWorkerPlatform | null | undefined;
let workers: PooledWorker[] = [];
let nextJobId = 1;
let running = 0;
let idleTimer: ReturnType<typeof setTimeout> | null = null;

function stopWorkers(reason: string): void {
  for (const worker of workers) worker.fail(reason);
  workers = [];
}

/** Replaces the platform (Node's worker threads, a test double, or none); stops the current pool. */
export function setCipherWorkerPlatform(platform: CipherWorkerPlatform | null): void {
  stopWorkers("the pool was replaced");
  chosenPlatform = platform;
}

function beginJobs(): void {
  running++;
  if (idleTimer !== null) clearTimeout(idleTimer);
  idleTimer = null;
}

function endJobs(): void {
  if (--running > 0) return;
  idleTimer = setTimeout(() => {
    idleTimer = null;
    if (running === 0) stopWorkers("the pool was idle");
  }, POOL_IDLE_MS);
  // An idle pool's timer never keeps a Node process alive (the benchmarks, the tools).
  (idleTimer as { unref?: () => void }).unref?.();
}

function platformNow(): CipherWorkerPlatform | null {
  if (chosenPlatform === undefined) chosenPlatform = webWorkerPlatform();
  return chosenPlatform;
}

function workerAt(platform: CipherWorkerPlatform, index: number): PooledWorker {
  let worker = workers[index];
  if (!worker || worker.failed) {
    worker = new PooledWorker(platform);
    workers[index] = worker;
  }
  return worker;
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
  const platform = platformNow();
  const count = platform ? workerCountFor(ciphers.length, platform.parallelism) : 0;
  if (!platform || count === 0) return decryptCipherChunk(ciphers, keys);
  const raw = rawUnlockedKeys(keys);
  const chunks = splitIntoChunks(ciphers, count * CHUNKS_PER_WORKER);
  beginJobs();
  try {
    const parts = await Promise.all(chunks.map((chunk, index) => decryptInWorker(platform, index % count, chunk, raw, keys)));
    return parts.flat();
  } finally {
    endJobs();
  }
}

async function decryptInWorker(
  platform: CipherWorkerPlatform,
  index: number,
  chunk: ServerCipher[],
  raw: RawUnlockedKeys,
  keys: UnlockedKeys,
): Promise<DecryptedCipher[]> {
  let reply: CipherChunkReply | null = null;
  let problem: string;
  const worker = workerAt(platform, index);
  try {
    reply = await worker.run({ id: nextJobId++, ciphers: chunk, keys: raw });
    problem = reply.ok ? "" : reply.message;
  } catch (error) {
    problem = error instanceof Error ? error.message : String(error);
    // One that never answered cannot start here (a missing script, a refused
    // policy): later vaults go straight to this thread. One that crashed is replaced.
    if (!worker.answered && chosenPlatform === platform) setCipherWorkerPlatform(null);
  }
  if (reply?.ok) {
    for (const failure of reply.failures) warnCipherFailure(failure.id, failure.error);
    return reply.items;
  }
  console.warn("Decryption worker unavailable, decrypting on this thread", problem);
  return decryptCipherChunk(chunk, keys);
}
