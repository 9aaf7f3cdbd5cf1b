import { randomBytes } from "node:crypto";
import { afterEach, beforeEach, describe, expect, it, type MockInstance, vi } from "vitest";
import { decryptCipherChunk, MIN_ITEMS_PER_WORKER, splitIntoChunks, workerCountFor } from "./cipherChunks";
import { CipherKind } from "./enums";
import type { ServerCipher } from "./serverCipher";
import { SymmetricKey } from "./symmetricKey";
import { nativeEncrypt } from "./test/nativeCipher";
import type { UnlockedKeys } from "./unlockedKeys";
import { POOL_IDLE_MS, WorkerFailure, WorkerPool, type WorkerPlatform } from "./workerPool";

const userKey = new Uint8Array(randomBytes(64));
const orgKey = new Uint8Array(randomBytes(64));
const keys: UnlockedKeys = { userKey: new SymmetricKey(userKey), orgKeys: new Map([["org-1", new SymmetricKey(orgKey)]]) };

// Enough items for three workers; the damaged ones sit at both ends and at the chunk seams.
const COUNT = 3 * MIN_ITEMS_PER_WORKER;
const DAMAGED = new Set([0, 999, 1000, 1500, COUNT - 1]);

function fixture(): ServerCipher[] {
  return Array.from({ length: COUNT }, (_, i) => {
    const inOrg = i % 7 === 3;
    const key = inOrg ? orgKey : userKey;
    const cipher: ServerCipher = {
      id: `item-${i}`,
      organizationId: inOrg ? "org-1" : i % 11 === 5 ? "org-without-key" : null,
      folderId: null,
      type: CipherKind.Login,
      key: null,
      name: nativeEncrypt(key, `Item ${i}`),
      notes: null,
      login: { username: nativeEncrypt(key, `user${i}`), password: null, totp: null, uris: [] },
      fields: [],
      passwordHistory: [],
      attachments: [],
      revisionDate: "2024-01-01T00:00:00.000Z",
    } as unknown as ServerCipher;
    if (DAMAGED.has(i)) cipher.login!.username = nativeEncrypt(new Uint8Array(randomBytes(64)), "elsewhere");
    return cipher;
  });
}

const ciphers = fixture();

let warn: MockInstance<typeof console.warn>;
beforeEach(() => {
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
});

function failedIds(): string[] {
  return warn.mock.calls.filter((call) => call[0] === "Failed to decrypt cipher").map((call) => call[1] as string);
}

describe("splitIntoChunks", () => {
  it.each([
    [10, 3, [3, 3, 4]],
    [2, 5, [1, 1]],
    [0, 4, []],
    [7, 1, [7]],
    [7, 0, [7]],
  ])("%i items in %i chunks", (length, count, sizes) => {
    const list = Array.from({ length }, (_, i) => i);
    const chunks = splitIntoChunks(list, count);
    expect(chunks.map((chunk) => chunk.length)).toEqual(sizes);
    expect(chunks.flat()).toEqual(list);
  });
});

describe("workerCountFor", () => {
  it.each([
    [MIN_ITEMS_PER_WORKER - 1, 8, 0],
    [MIN_ITEMS_PER_WORKER, 8, 1],
    [50_000, 1, 0],
    [50_000, 2, 2],
    [50_000, 64, 8],
    [5 * MIN_ITEMS_PER_WORKER, 8, 5],
  ])("%i items on %i cores use %i workers", (count, parallelism, expected) => {
    expect(workerCountFor(count, parallelism)).toBe(expected);
  });
});

describe("decryptCipherChunk", () => {
  const expectedFailures = ciphers
    .filter((cipher, i) => DAMAGED.has(i) || cipher.organizationId === "org-without-key")
    .map((cipher) => cipher.id);

  it("gives the items in order, with their failure flags and warnings", () => {
    const items = decryptCipherChunk(ciphers, keys);
    expect(items.map((item) => item.id)).toEqual(ciphers.map((cipher) => cipher.id));
    expect(items.filter((item) => item.decryptionFailed).map((item) => item.id)).toEqual(expectedFailures);
    expect(items[0].name).toBe("[error: cannot decrypt]");
    expect(items[1]).toMatchObject({ name: "Item 1", login: { username: "user1" } });
    expect(failedIds().sort()).toEqual([...expectedFailures].sort());
  });
});

interface Job {
  id: number;
  value: number;
}

type Platform = WorkerPlatform<Job, Job>;

const doubled = (job: Job): Job => ({ id: job.id, value: job.value * 2 });

describe("WorkerPool", () => {
  it("answers each job with its own reply when the workers answer out of order", async () => {
    let posted = 0;
    const pool = new WorkerPool<Job, Job>(() => ({
      parallelism: 3,
      start: (events) => ({
        // Later jobs answer sooner.
        post: (job) => setTimeout(() => events.reply(doubled(job)), 30 - 5 * posted++),
        terminate() {},
      }),
    }));
    const replies = await pool.hold(() => Promise.all([1, 2, 3].map((value, index) => pool.run(index, { id: pool.jobId(), value }))));
    expect(replies.map((reply) => reply.value)).toEqual([2, 4, 6]);
  });

  it("stops trying workers once one fails before it ever answered", async () => {
    const start = vi.fn<Platform["start"]>((events) => ({
      post: () => queueMicrotask(() => events.fail("refused by policy")),
      terminate() {},
    }));
    const pool = new WorkerPool<Job, Job>(() => ({ parallelism: 3, start }));
    await expect(pool.hold(() => pool.run(0, { id: pool.jobId(), value: 1 }))).rejects.toThrow(new WorkerFailure("refused by policy"));
    const started = start.mock.calls.length;
    await expect(pool.hold(() => pool.run(1, { id: pool.jobId(), value: 1 }))).rejects.toThrow(WorkerFailure);
    expect(start.mock.calls.length).toBe(started);
  });

  it("ends its workers once idle, keeps them for a job that comes sooner, and starts anew after", async () => {
    vi.useFakeTimers();
    try {
      const terminated = vi.fn();
      const start = vi.fn<Platform["start"]>((events) => ({
        post: (job) => queueMicrotask(() => events.reply(doubled(job))),
        terminate: terminated,
      }));
      const pool = new WorkerPool<Job, Job>(() => ({ parallelism: 3, start }));
      const runAll = () => pool.hold(() => Promise.all([0, 1, 2].map((index) => pool.run(index, { id: pool.jobId(), value: index }))));
      await runAll();
      expect(start).toHaveBeenCalledTimes(3);
      vi.advanceTimersByTime(POOL_IDLE_MS - 1);
      await runAll();
      vi.advanceTimersByTime(POOL_IDLE_MS - 1);
      expect([start.mock.calls.length, terminated.mock.calls.length]).toEqual([3, 0]);
      vi.advanceTimersByTime(1);
      expect(terminated).toHaveBeenCalledTimes(3);
      expect((await runAll()).map((reply) => reply.value)).toEqual([0, 2, 4]);
      expect(start).toHaveBeenCalledTimes(6);
    } finally {
      vi.useRealTimers();
    }
  });
});
