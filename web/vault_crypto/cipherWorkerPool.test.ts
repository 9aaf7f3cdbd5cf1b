import { randomBytes } from "node:crypto";
import { afterEach, beforeEach, describe, expect, it, type MockInstance, vi } from "vitest";
import { decryptCipherChunk, runCipherChunkJob, splitIntoChunks } from "./cipherChunks";
import {
  type CipherWorkerPlatform,
  decryptCiphers,
  MIN_ITEMS_PER_WORKER,
  POOL_IDLE_MS,
  setCipherWorkerPlatform,
  workerCountFor,
} from "./cipherWorkerPool";
import { CipherKind } from "./enums";
import { nodeCipherWorkerPlatform } from "./nodeCipherWorkers";
import type { ServerCipher } from "./serverCipher";
import { SymmetricKey } from "./symmetricKey";
import { nativeEncrypt } from "./test/nativeCipher";
import type { UnlockedKeys } from "./unlockedKeys";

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
  setCipherWorkerPlatform(null);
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

describe("decryptCiphers", () => {
  const expectedFailures = ciphers
    .filter((cipher, i) => DAMAGED.has(i) || cipher.organizationId === "org-without-key")
    .map((cipher) => cipher.id);

  it("in worker threads gives the in-thread items, in order, with their failure flags and warnings", async () => {
    const inThread = decryptCipherChunk(ciphers, keys);
    warn.mockClear();
    setCipherWorkerPlatform(nodeCipherWorkerPlatform(3));
    const inWorkers = await decryptCiphers(ciphers, keys);
    expect(inWorkers).toEqual(inThread);
    expect(inWorkers.map((item) => item.id)).toEqual(ciphers.map((cipher) => cipher.id));
    expect(inWorkers.filter((item) => item.decryptionFailed).map((item) => item.id)).toEqual(expectedFailures);
    expect(inWorkers[0].name).toBe("[error: cannot decrypt]");
    expect(inWorkers[1]).toMatchObject({ name: "Item 1", login: { username: "user1" } });
    expect(failedIds().sort()).toEqual([...expectedFailures].sort());
    expect(warn.mock.calls.some((call) => call[0] === "Decryption worker unavailable, decrypting on this thread")).toBe(false);
  });

  it("keeps the order when the workers answer out of order", async () => {
    let posted = 0;
    const platform: CipherWorkerPlatform = {
      parallelism: 3,
      start(events) {
        return {
          // Later chunks answer sooner.
          post: (job) => setTimeout(() => events.reply(runCipherChunkJob(job)), 30 - 5 * posted++),
          terminate() {},
        };
      },
    };
    setCipherWorkerPlatform(platform);
    const items = await decryptCiphers(ciphers, keys);
    expect(items.map((item) => item.id)).toEqual(ciphers.map((cipher) => cipher.id));
  });

  it("decrypts on this thread when no worker starts, and stops trying", async () => {
    const start = vi.fn<CipherWorkerPlatform["start"]>((events) => ({
      post: () => queueMicrotask(() => events.fail("refused by policy")),
      terminate() {},
    }));
    setCipherWorkerPlatform({ parallelism: 3, start });
    const first = await decryptCiphers(ciphers, keys);
    expect(first).toEqual(decryptCipherChunk(ciphers, keys));
    expect(warn).toHaveBeenCalledWith("Decryption worker unavailable, decrypting on this thread", "refused by policy");
    const started = start.mock.calls.length;
    await decryptCiphers(ciphers, keys);
    expect(start.mock.calls.length).toBe(started);
  });

  it("decrypts a chunk on this thread when its worker's reply fails", async () => {
    let jobs = 0;
    setCipherWorkerPlatform({
      parallelism: 3,
      start: (events) => ({
        post: (job) =>
          queueMicrotask(() => events.reply(jobs++ === 1 ? { id: job.id, ok: false, message: "could not clone" } : runCipherChunkJob(job))),
        terminate() {},
      }),
    });
    const items = await decryptCiphers(ciphers, keys);
    expect(items).toEqual(decryptCipherChunk(ciphers, keys));
  });

  it("ends its workers once idle, keeps them for a vault that comes sooner, and starts anew after", async () => {
    vi.useFakeTimers();
    try {
      const terminated = vi.fn();
      const start = vi.fn<CipherWorkerPlatform["start"]>((events) => ({
        post: (job) => queueMicrotask(() => events.reply(runCipherChunkJob(job))),
        terminate: terminated,
      }));
      setCipherWorkerPlatform({ parallelism: 3, start });
      await decryptCiphers(ciphers, keys);
      expect(start).toHaveBeenCalledTimes(3);
      vi.advanceTimersByTime(POOL_IDLE_MS - 1);
      await decryptCiphers(ciphers, keys);
      vi.advanceTimersByTime(POOL_IDLE_MS - 1);
      expect([start.mock.calls.length, terminated.mock.calls.length]).toEqual([3, 0]);
      vi.advanceTimersByTime(1);
      expect(terminated).toHaveBeenCalledTimes(3);
      expect(await decryptCiphers(ciphers, keys)).toEqual(decryptCipherChunk(ciphers, keys));
      expect(start).toHaveBeenCalledTimes(6);
    } finally {
      vi.useRealTimers();
    }
  });

  it("keeps a small vault on this thread", async () => {
    const start = vi.fn<CipherWorkerPlatform["start"]>();
    setCipherWorkerPlatform({ parallelism: 8, start });
    const few = ciphers.slice(0, MIN_ITEMS_PER_WORKER - 1);
    expect(await decryptCiphers(few, keys)).toEqual(decryptCipherChunk(few, keys));
    expect(start).not.toHaveBeenCalled();
  });
});
