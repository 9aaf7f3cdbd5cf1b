import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { setClientStorage, setPlatformFetch, type SyncData, syncHead } from "../server_api";
import { CipherKind, newCipher } from "../vault_crypto";
import { createAppStore } from "../app_state/createAppStore";
import { unprotectText } from "../app_state/protection";
import { FakeHost, installHost } from "../app_state/test/fakeHost";
import { PASSWORD, useStoreWorld } from "../app_state/test/harness";
import { MemoryStorage } from "../app_state/test/memoryStorage";
import { BODY_PART_BYTES, IndexedDbSyncCache, type SyncCache, wholeSync } from "./syncCache";
import { itemPlaces } from "./itemPlaces";
import { findItemList } from "./syncBodyItems";

function syncOf(email: string, cipherIds: string[] = []): SyncData {
  return {
    profile: { email } as SyncData["profile"],
    ciphers: cipherIds.map((id) => ({ id, type: 1, name: `2.${id}|iv|mac` }) as unknown as SyncData["ciphers"][number]),
    folders: [],
    collections: [],
    sends: [],
  };
}

/** A new copy of `sync` as the store hands it to the cache: its bytes and its part without items. */
const copyOf = (sync: SyncData) => ({ copy: { body: new TextEncoder().encode(JSON.stringify(sync)), head: syncHead(sync) }, changes: [] });

// The stores whose records an earlier version kept otherwise, or not at all: cleared before it writes its own form.
const EARLIER_LAYOUT = ["syncBodies", "syncParts", "syncCopies", "syncPlaces"];

/** The whole copy a cache holds for the account, parsed. */
async function wholeIn(cache: SyncCache, userId: string): Promise<SyncData | undefined> {
  const [cached, body] = [await cache.read(userId), await cache.readBody(userId)];
  return cached && body && wholeSync(body, cached);
}

describe("the IndexedDB cache", () => {
  let factory: IDBFactory;
  beforeEach(() => {
    factory = new IDBFactory();
  });

  it("keeps one copy per account, also for a new page over the same database", async () => {
    const cache = new IndexedDbSyncCache(factory, IDBKeyRange);
    expect(await cache.read("u1")).toBeUndefined();
    await cache.write("u1", copyOf(syncOf("ada@example.com", ["a"])));
    await cache.write("u2", copyOf(syncOf("bob@example.com", ["b"])));
    await cache.write("u1", copyOf(syncOf("ada@example.com", ["a", "c"])));
    const restarted = new IndexedDbSyncCache(factory, IDBKeyRange);
    expect((await wholeIn(restarted, "u1"))?.ciphers.map((c) => c.id)).toEqual(["a", "c"]);
    expect((await restarted.read("u2"))?.head.profile.email).toBe("bob@example.com");
    await restarted.remove("u1");
    expect(await new IndexedDbSyncCache(factory, IDBKeyRange).read("u1")).toBeUndefined();
    expect(await new IndexedDbSyncCache(factory, IDBKeyRange).readBody("u1")).toBeUndefined();
  });

  it("applies calls made without waiting in their order", async () => {
    const cache = new IndexedDbSyncCache(factory, IDBKeyRange);
    const calls = [
      cache.write("u1", copyOf(syncOf("old@example.com"))),
      cache.remove("u1"),
      cache.write("u1", copyOf(syncOf("new@example.com"))),
    ];
    await Promise.all(calls);
    expect((await cache.read("u1"))?.head.profile.email).toBe("new@example.com");
  });

  it("stores changes beside the bytes and starts them anew with a new copy", async () => {
    const cache = new IndexedDbSyncCache(factory, IDBKeyRange);
    await cache.write("u1", copyOf(syncOf("ada@example.com", ["a", "b"])));
    await cache.write("u1", { changes: [{ list: "ciphers", remove: "a" }] });
    expect((await wholeIn(new IndexedDbSyncCache(factory, IDBKeyRange), "u1"))?.ciphers.map((c) => c.id)).toEqual(["b"]);
    await cache.write("u1", copyOf(syncOf("ada@example.com", ["a", "c"])));
    expect((await wholeIn(new IndexedDbSyncCache(factory, IDBKeyRange), "u1"))?.ciphers.map((c) => c.id)).toEqual(["a", "c"]);
  });

  it("keeps each copy's time with it, through writes of changes alone, and none for a copy stored without one", async () => {
    const cache = new IndexedDbSyncCache(factory, IDBKeyRange);
    const timed = (email: string, syncedAt?: string) => {
      const update = copyOf(syncOf(email));
      return { ...update, copy: { ...update.copy, syncedAt } };
    };
    await cache.write("u1", timed("ada@example.com", "2025-03-01T10:00:00.000Z"));
    await cache.write("u1", { changes: [{ list: "ciphers", remove: "a" }] });
    expect((await new IndexedDbSyncCache(factory, IDBKeyRange).read("u1"))?.syncedAt).toBe("2025-03-01T10:00:00.000Z");
    await cache.write("u1", timed("ada@example.com"));
    expect(await new IndexedDbSyncCache(factory, IDBKeyRange).read("u1")).not.toHaveProperty("syncedAt");
  });

  it("stores the bytes in parts, and a shorter copy after a longer one ends where it should", async () => {
    const bytes = (length: number, seed: number) => {
      const out = new Uint8Array(length);
      for (let i = 0; i < length; i++) out[i] = (i * 31 + seed) & 0xff;
      return out;
    };
    // Compared as buffers: an element-wise comparison of megabytes takes minutes.
    const same = (read: Uint8Array | undefined, expected: Uint8Array) => !!read && Buffer.from(read).equals(Buffer.from(expected));
    const head = syncHead(syncOf("ada@example.com"));
    const cache = new IndexedDbSyncCache(factory, IDBKeyRange);
    for (const [length, seed] of [
      [2 * BODY_PART_BYTES + 5, 1],
      [BODY_PART_BYTES, 2],
      [10, 3],
      [3 * BODY_PART_BYTES, 4],
    ]) {
      await cache.write("u1", { copy: { body: bytes(length, seed), head }, changes: [] });
      expect(same(await new IndexedDbSyncCache(factory, IDBKeyRange).readBody("u1"), bytes(length, seed))).toBe(true);
    }
    await cache.remove("u1");
    expect(await new IndexedDbSyncCache(factory, IDBKeyRange).readBody("u1")).toBeUndefined();
  });

  it("reads bytes an earlier version stored whole, and a new copy takes their place", async () => {
    const sync = syncOf("ada@example.com", ["a"]);
    const cache = new IndexedDbSyncCache(factory, IDBKeyRange);
    await cache.write("u1", copyOf(syncOf("ada@example.com", ["old"])));
    // As an earlier version left it: the bytes in one entry under the user id.
    const db = await new Promise<IDBDatabase>(
      (resolve) => (factory.open("quillock").onsuccess = (event) => resolve((event.target as IDBOpenDBRequest).result)),
    );
    const transaction = db.transaction(EARLIER_LAYOUT, "readwrite");
    for (const store of EARLIER_LAYOUT) transaction.objectStore(store).clear();
    transaction.objectStore("syncBodies").put(copyOf(sync).copy.body, "u1");
    await new Promise((resolve) => (transaction.oncomplete = resolve));
    db.close();
    expect((await wholeIn(new IndexedDbSyncCache(factory, IDBKeyRange), "u1"))?.ciphers.map((c) => c.id)).toEqual(["a"]);
    await cache.write("u1", copyOf(syncOf("ada@example.com", ["b"])));
    expect((await wholeIn(new IndexedDbSyncCache(factory, IDBKeyRange), "u1"))?.ciphers.map((c) => c.id)).toEqual(["b"]);
  });

  it("reads the head as an earlier version stored it, and none from a text that is not one", async () => {
    const cache = new IndexedDbSyncCache(factory, IDBKeyRange);
    await cache.write("u1", copyOf(syncOf("ada@example.com", ["a"])));
    const db = await new Promise<IDBDatabase>(
      (resolve) => (factory.open("quillock").onsuccess = (event) => resolve((event.target as IDBOpenDBRequest).result)),
    );
    const store = (head: unknown) => {
      const transaction = db.transaction("syncHeads", "readwrite");
      transaction.objectStore("syncHeads").put(head, "u1");
      return new Promise((resolve) => (transaction.oncomplete = resolve));
    };
    await store(syncHead(syncOf("old@example.com")));
    expect((await new IndexedDbSyncCache(factory, IDBKeyRange).read("u1"))?.head.profile.email).toBe("old@example.com");
    await store("{ not a head");
    expect(await new IndexedDbSyncCache(factory, IDBKeyRange).read("u1")).toBeUndefined();
    db.close();
  });

  it("reads bytes an earlier version stored in parts as bytes, not Blobs", async () => {
    const cache = new IndexedDbSyncCache(factory, IDBKeyRange);
    await cache.write("u1", copyOf(syncOf("ada@example.com", ["old"])));
    const body = copyOf(syncOf("ada@example.com", ["a", "b"])).copy.body;
    const db = await new Promise<IDBDatabase>(
      (resolve) => (factory.open("quillock").onsuccess = (event) => resolve((event.target as IDBOpenDBRequest).result)),
    );
    const transaction = db.transaction(EARLIER_LAYOUT, "readwrite");
    for (const store of EARLIER_LAYOUT) transaction.objectStore(store).clear();
    transaction.objectStore("syncBodies").put(body.slice(0, 10), ["u1", 0]);
    transaction.objectStore("syncBodies").put(body.slice(10), ["u1", 1]);
    await new Promise((resolve) => (transaction.oncomplete = resolve));
    db.close();
    expect((await wholeIn(new IndexedDbSyncCache(factory, IDBKeyRange), "u1"))?.ciphers.map((c) => c.id)).toEqual(["a", "b"]);
  });

  it("stores a copy's time only once its bytes read back, and a write cut short leaves the copy before with its time", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const cache = new IndexedDbSyncCache(factory, IDBKeyRange);
    const timed = (ids: string[], syncedAt: string) => {
      const update = copyOf(syncOf("ada@example.com", ids));
      return { ...update, copy: { ...update.copy, syncedAt } };
    };
    await cache.write("u1", timed(["old"], "2025-03-01T10:00:00.000Z"));
    // A part whose bytes never reached their place, as after a kill.
    const lost = vi.spyOn(Blob.prototype, "arrayBuffer").mockRejectedValueOnce(new DOMException("gone", "NotReadableError"));
    await expect(cache.write("u1", timed(["new"], "2025-03-01T11:00:00.000Z"))).rejects.toThrow();
    lost.mockRestore();
    const restarted = new IndexedDbSyncCache(factory, IDBKeyRange);
    expect((await restarted.read("u1"))?.syncedAt).toBe("2025-03-01T10:00:00.000Z");
    expect((await wholeIn(restarted, "u1"))?.ciphers.map((c) => c.id)).toEqual(["old"]);
    // The next copy takes the place of both, and leaves only its own parts.
    await restarted.write("u1", timed(["newer"], "2025-03-01T12:00:00.000Z"));
    expect((await wholeIn(new IndexedDbSyncCache(factory, IDBKeyRange), "u1"))?.ciphers.map((c) => c.id)).toEqual(["newer"]);
    const db = await new Promise<IDBDatabase>(
      (resolve) => (factory.open("quillock").onsuccess = (event) => resolve((event.target as IDBOpenDBRequest).result)),
    );
    const keys = await new Promise(
      (resolve) =>
        (db.transaction("syncParts").objectStore("syncParts").getAllKeys().onsuccess = (event) =>
          resolve((event.target as IDBRequest).result)),
    );
    db.close();
    expect(keys).toHaveLength(1);
    warn.mockRestore();
  });

  it("reads one item by its place, across the parts' bounds too, and only from the copy its places belong to", async () => {
    // Item 1 stands across the first part's end.
    const filler = "x".repeat(BODY_PART_BYTES - 40);
    const sync = {
      profile: { email: "ada@example.com" },
      ciphers: [
        { id: "a", notes: filler },
        { id: "b", name: "2.b|iv|mac" },
      ],
      folders: [],
    };
    const body = new TextEncoder().encode(JSON.stringify(sync));
    const places = itemPlaces(body, findItemList(body)!);
    const cache = new IndexedDbSyncCache(factory, IDBKeyRange);
    const head = syncHead(sync as unknown as SyncData);
    await cache.write("u1", { copy: { body, head, places }, changes: [] });
    const text = async (id: string) => {
      const read = await new IndexedDbSyncCache(factory, IDBKeyRange).readItem("u1", id);
      return read && new TextDecoder().decode(read);
    };
    expect(await text("b")).toBe(`{"id":"b","name":"2.b|iv|mac"}`);
    expect(await text("c")).toBeNull();
    await cache.write("u1", { copy: { body, head }, changes: [] });
    expect(await cache.readItem("u1", "b")).toBeUndefined();
    expect(await cache.readItem("u2", "b")).toBeUndefined();
  });

  it("holds a vault of 50,000 items", async () => {
    const ids = Array.from({ length: 50_000 }, (_, i) => `item-${i}`);
    const cache = new IndexedDbSyncCache(factory, IDBKeyRange);
    await cache.write("u1", copyOf(syncOf("ada@example.com", ids)));
    expect((await wholeIn(new IndexedDbSyncCache(factory, IDBKeyRange), "u1"))?.ciphers).toHaveLength(50_000);
  });
});

describe("the store's cached sync", () => {
  const tokens = { accessToken: "access-AAA", refreshToken: "refresh-BBB" };
  let storage: MemoryStorage;
  let cache: IndexedDbSyncCache;
  const record = (extra: Record<string, unknown> = {}) => ({
    serverUrl: "https://vault.example",
    userId: "u1",
    email: "u1@example.com",
    name: "u1",
    kdf: { kdf: 0, kdfIterations: 100000 },
    protectedUserKey: "2.x|y|z",
    encPrivateKey: null,
    localPasswordHash: "hash",
    tokens: `qkp1:${Buffer.from(`tess|${JSON.stringify(tokens)}`).toString("base64")}`,
    ...extra,
  });
  const start = async (syncCache: SyncCache = cache) => {
    const store = createAppStore({ storage, syncCache });
    await store.autoUnlockAtStart();
    await store.whenPersisted();
    return store;
  };

  beforeEach(() => {
    storage = new MemoryStorage();
    cache = new IndexedDbSyncCache(new IDBFactory(), IDBKeyRange);
    installHost(new FakeHost());
    setClientStorage(storage);
    setPlatformFetch(async () => {
      throw new Error("offline");
    });
  });

  it("moves a copy kept in the account record of an earlier version into the cache, once", async () => {
    const lastSync = "2024-06-01T08:00:00.000Z";
    storage.setItem("qk.accounts", JSON.stringify({ u1: record({ sync: syncOf("u1@example.com", ["a", "b"]), lastSync }) }));
    const store = await start();
    expect((await store.cachedSync())?.ciphers.map((c) => c.id)).toEqual(["a", "b"]);
    expect((await cache.read("u1"))?.syncedAt).toBe(lastSync);
    expect(storage.json("qk.accounts").u1).not.toHaveProperty("sync");
    // The record keeps its tokens (under a key of their own now).
    expect(await unprotectText(storage.json("qk.accounts").u1.tokens)).toBe(await unprotectText(record().tokens as string));
    expect((await wholeIn(cache, "u1"))?.ciphers).toHaveLength(2);
    const again = await start();
    expect((await again.cachedSync())?.ciphers.map((c) => c.id)).toEqual(["a", "b"]);
  });

  it("drops a copy in the record that is not a vault, which opens as none", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    storage.setItem("qk.accounts", JSON.stringify({ u1: record({ sync: "<html></html>" }) }));
    const store = await start();
    expect(store.getState().account?.sync).toBeUndefined();
    expect(storage.json("qk.accounts").u1).not.toHaveProperty("sync");
    // The record keeps its tokens (under a key of their own now).
    expect(await unprotectText(storage.json("qk.accounts").u1.tokens)).toBe(await unprotectText(record().tokens as string));
    warn.mockRestore();
  });

  it("keeps the copy in the record when the cache refuses it, so nothing is lost", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const refusing: SyncCache = {
      read: async () => undefined,
      readBody: async () => undefined,
      readItem: async () => undefined,
      write: async () => {
        throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      },
      remove: async () => {},
    };
    storage.setItem("qk.accounts", JSON.stringify({ u1: record({ sync: syncOf("u1@example.com", ["a"]) }) }));
    const store = await start(refusing);
    expect((await store.cachedSync())?.ciphers).toHaveLength(1);
    expect(storage.json("qk.accounts").u1.sync.ciphers).toHaveLength(1);
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });
});

describe("a synced account", () => {
  const world = useStoreWorld();
  const state = () => world.store.getState();

  it("keeps its copy out of local storage, however small the quota", async () => {
    await world.signUp("ada@example.com");
    world.storage.quota = world.storage.dump().length + 500;
    const saved = await state().saveCipher({ ...newCipher(CipherKind.Login), name: "Bank" });
    await world.settle();
    expect((await world.cachedSync())?.ciphers.map((c) => c.id)).toEqual([saved.id]);
    expect((await world.storedSync(state().account!.userId))?.ciphers.map((c) => c.id)).toEqual([saved.id]);
    expect(world.storage.dump()).not.toContain(saved.id);
  });

  it("unlocks after a restart with the server unreachable and shows the cached vault", async () => {
    await world.signUp("ada@example.com");
    const saved = await state().saveCipher({ ...newCipher(CipherKind.Login), name: "Bank" });
    await world.restart();
    setPlatformFetch(async () => {
      throw new Error("offline");
    });
    await state().unlockWithPassword(PASSWORD);
    expect(state().vault.ciphers.map((c) => c.name)).toEqual(["Bank"]);
    expect(state().vault.ciphers[0].id).toBe(saved.id);
  });

  it("logging out removes its copy", async () => {
    await world.signUp("ada@example.com");
    const userId = state().account!.userId;
    state().logout();
    await world.settle();
    expect(world.syncCache.copies.has(userId)).toBe(false);
  });
});
