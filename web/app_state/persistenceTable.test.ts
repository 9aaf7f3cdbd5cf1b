import { beforeEach, describe, expect, it } from "vitest";
import { MemorySyncCache, SyncCacheQueue } from "../vault_sync";
import { AccountRecords } from "./accountRecords";
import { ACCOUNT_FIELD_STORAGE, APP_STATE_STORAGE, type AppStateStorage, type SecretCodec } from "./persistenceTable";
import { PersistedState } from "./persistedState";
import { FakeHost, installHost } from "./test/fakeHost";
import { MemoryStorage } from "./test/memoryStorage";
import type { AccountRecord, Toast } from "./types";

let storage: MemoryStorage;

beforeEach(() => {
  storage = new MemoryStorage();
  installHost(new FakeHost());
});

const toast: Toast = { id: 1, message: "kept by a row of its own", kind: "success" };
const toastsFrom = (text: string | null): Toast[] => (text === null ? [] : (JSON.parse(text) as Toast[]));

describe("a row added to the store's table", () => {
  it.each([
    ["plain", false],
    ["protected", true],
  ] as const)("is stored, read back by a new page and removed once cleared: %s", async (_case, secret) => {
    const table: AppStateStorage = {
      ...APP_STATE_STORAGE,
      toasts: {
        stored: "key",
        key: "qk.test.toasts",
        read: toastsFrom,
        cleared: (list) => list.length === 0,
        ...(secret && { protected: true }),
      },
    };
    const first = new PersistedState(storage, table);
    first.initial();
    first.write({ toasts: [toast] });
    await first.settled();
    expect(storage.getItem("qk.test.toasts")).not.toBeNull();
    expect(storage.dump().includes(toast.message)).toBe(!secret);

    const again = new PersistedState(storage, table);
    const read = { ...again.initial(), ...(secret ? await again.loadProtected() : {}) };
    expect(read.toasts).toEqual([toast]);
    again.write({ toasts: [] });
    expect(storage.getItem("qk.test.toasts")).toBeNull();
  });

  it("a plain value an earlier version stored under a protected row is read, then rewritten protected", async () => {
    storage.setItem("qk.generatorHistory", JSON.stringify([{ value: "old-secret", date: "2024-01-01T00:00:00.000Z" }]));
    const state = new PersistedState(storage);
    state.initial();
    expect((await state.loadProtected()).generatorHistory?.map((entry) => entry.value)).toEqual(["old-secret"]);
    expect(storage.dump()).not.toContain("old-secret");
  });
});

const TEXT: SecretCodec<string> = { toText: (text) => text, fromText: (text) => text, plainForm: () => null };

function record(extra: Partial<AccountRecord> = {}): AccountRecord {
  return {
    serverUrl: "https://vault.example",
    userId: "u1",
    email: "u1@example.com",
    name: "u1",
    kdf: { kdf: 0, kdfIterations: 100000 },
    tokens: { accessToken: "access-AAA", refreshToken: "refresh-BBB" },
    protectedUserKey: "2.x|y|z",
    encPrivateKey: null,
    localPasswordHash: "hash",
    ...extra,
  };
}

describe("a row of the account table", () => {
  const pinKey = "2.pin-protected|key|mac";

  it("made protected keeps the field out of storage in plain form, reveals it, and clears it with a patch", async () => {
    const records = new AccountRecords(storage, new SyncCacheQueue(new MemorySyncCache()), {
      ...ACCOUNT_FIELD_STORAGE,
      pinProtectedUserKey: { stored: "protected", codec: TEXT },
    });
    records.save(record({ pinProtectedUserKey: pinKey }), { create: true });
    await records.secrets.settled();
    expect(storage.dump()).not.toContain(pinKey);
    expect(storage.dump()).not.toContain("refresh-BBB");
    expect((await records.reveal(records.find("u1")!)).pinProtectedUserKey).toBe(pinKey);

    const patch = { pinProtectedUserKey: null };
    records.save(record(patch), { cleared: records.clearedIn(patch) });
    expect(storage.json("qk.accounts").u1.pinProtectedUserKey).toBeNull();
    records.patchStored("u1", { pinProtectedUserKey: "2.another|key|mac" });
    await records.secrets.settled();
    expect(storage.dump()).not.toContain("2.another|key|mac");
  });

  it("kept in the sync cache never reaches the record", () => {
    const records = new AccountRecords(storage, new SyncCacheQueue(new MemorySyncCache()), {
      ...ACCOUNT_FIELD_STORAGE,
      avatarColor: { stored: "sync cache" },
    });
    records.save(record({ avatarColor: "#123456", lastSync: "2025-03-01T10:00:00.000Z" }), { create: true });
    records.patchStored("u1", { avatarColor: "#654321" });
    expect(Object.keys(storage.json("qk.accounts").u1)).not.toContain("avatarColor");
    expect(Object.keys(storage.json("qk.accounts").u1)).not.toContain("lastSync");
    expect(Object.keys(storage.json("qk.accounts").u1)).toContain("email");
  });
});
