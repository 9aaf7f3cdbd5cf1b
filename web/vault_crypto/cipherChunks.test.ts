import { randomBytes } from "node:crypto";
import { afterEach, beforeEach, describe, expect, it, type MockInstance, vi } from "vitest";
import { decryptCipherChunk, MIN_ITEMS_PER_WORKER, splitIntoChunks, workerCountFor } from "./cipherChunks";
import { CipherKind } from "./enums";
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
