import { afterEach, describe, expect, it, vi } from "vitest";
import { apiCreateCipher, setPlatformFetch } from "../server_api";
import { standardFetch } from "../server_api/platformFetch";
import { CipherKind, encryptCipher, newCipher } from "../vault_crypto";
import { setSyncWorkerPlatform, type SyncCache } from "../vault_sync";
import { createAppStore } from "./createAppStore";
import { PASSWORD, useStoreWorld } from "./test/harness";

const world = useStoreWorld();
const state = () => world.store.getState();
const SYNC = { method: "GET", path: "/api/sync" };
const shown = () => {
  const { vaultLoaded, syncFailure, vault } = state();
  return { vaultLoaded, failed: syncFailure !== null, items: vault.ciphers.map((item) => item.name) };
};

afterEach(() => setPlatformFetch(standardFetch));

describe("a vault with no stored copy", () => {
  it.each<[string, () => void]>([
    ["the server answers 503", () => world.server.control.addFault({ ...SYNC, answer: "status", status: 503, count: 9 })],
    ["the connection breaks", () => world.server.control.addFault({ ...SYNC, answer: "reset", count: 9 })],
    ["a web page answers", () => world.server.control.addFault({ ...SYNC, answer: "html", count: 9 })],
  ])("is not loaded, with the reason, when the login's sync fails because %s; a retry loads it", async (_case, fail) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    fail();
    await world.signUp("ada@example.com");
    expect(state().status).toBe("unlocked");
    expect(shown()).toEqual({ vaultLoaded: false, failed: true, items: [] });
    expect(state().syncFailure).not.toBe("");

    world.server.control.clearFaults();
    await state().sync({ silent: true });
    expect(shown()).toEqual({ vaultLoaded: true, failed: false, items: [] });
  });

  it("is not loaded after a restart whose unlock cannot reach the server either", async () => {
    world.server.control.addFault({ ...SYNC, answer: "status", status: 503 });
    await world.signUp("ada@example.com");
    await world.restart();
    setPlatformFetch(async () => {
      throw new Error("offline");
    });
    await state().unlockWithPassword(PASSWORD);
    await world.settle();
    expect(shown()).toEqual({ vaultLoaded: false, failed: true, items: [] });
    expect(state().syncFailure).toContain("offline");
  });

  it("loads once a sync that failed after the session changed is followed by one of its own", async () => {
    world.server.control.addFault({ ...SYNC, answer: "status", status: 503 });
    await world.signUp("ada@example.com");
    // In flight across a lock and unlock, failing late: the unlock must not wait on it for nothing.
    world.server.control.addFault({ ...SYNC, answer: "status", status: 503, delayMs: 300 });
    // Its failure is awaited from the start: on a busy machine it can come before the unlock is done.
    const late = expect(state().sync({ silent: true })).rejects.toThrow();
    state().lock();
    await state().unlockWithPassword(PASSWORD);
    await late;
    await world.settle();
    expect(shown()).toEqual({ vaultLoaded: true, failed: false, items: [] });
  });
});

describe("the sync workers", () => {
  afterEach(() => setSyncWorkerPlatform(null));

  it("start on the login's first sync, while the server makes its answer, and not on a later one", async () => {
    const posted: string[] = [];
    setSyncWorkerPlatform({
      parallelism: 3,
      start: (events) => ({
        post(job) {
          posted.push(job.kind);
          if (job.kind === "warm") queueMicrotask(() => events.message({ id: job.id, ok: true, items: job.items }));
        },
        terminate() {},
      }),
    });
    await world.signUp("ada@example.com");
    expect(state().vaultLoaded).toBe(true);
    expect(posted).toEqual(["warm", "warm", "warm"]);

    await state().sync({ silent: true });
    expect(posted).toHaveLength(3);
  });
});

describe("a vault with a stored copy", () => {
  it("shows the copy when the unlock's sync fails, and says the sync failed", async () => {
    await world.signUp("ada@example.com");
    await state().saveCipher({ ...newCipher(CipherKind.Login), name: "Bank" });
    state().lock();
    expect(shown()).toEqual({ vaultLoaded: false, failed: false, items: [] });
    world.server.control.addFault({ ...SYNC, answer: "status", status: 503 });
    await state().unlockWithPassword(PASSWORD);
    await world.settle();
    expect(shown()).toEqual({ vaultLoaded: true, failed: true, items: ["Bank"] });
    await state().sync({ silent: true });
    expect(shown()).toEqual({ vaultLoaded: true, failed: false, items: ["Bank"] });
  });
});

describe("the last-sync time", () => {
  it("after a kill while a sync's copy was being stored is the time of the copy a restart finds", async () => {
    let clock = Date.parse("2025-03-01T10:00:00Z");
    let killed = false;
    const cache = world.syncCache;
    // Once killed, a new copy never reaches the cache: the transaction never commits.
    const dying: SyncCache = {
      read: (userId) => cache.read(userId),
      readBody: (userId) => cache.readBody(userId),
      readItem: (userId, id) => cache.readItem(userId, id),
      remove: (userId) => cache.remove(userId),
      write: (userId, update) => (killed && update.copy ? new Promise(() => {}) : cache.write(userId, update)),
    };
    world.store = createAppStore({ storage: world.storage, syncCache: dying, now: () => clock });
    await world.signUp("ada@example.com");
    expect(state().account!.lastSync).toBe("2025-03-01T10:00:00.000Z");
    await apiCreateCipher(await encryptCipher({ ...newCipher(CipherKind.Login), name: "From elsewhere" }, state().unlockedKeys!));
    clock += 3_600_000;
    killed = true;
    await state().sync({ silent: true });
    // This run shows the copy it holds, and its time.
    expect(state().account!.lastSync).toBe("2025-03-01T11:00:00.000Z");

    world.store = createAppStore({ storage: world.storage, syncCache: cache });
    await world.store.autoUnlockAtStart();
    setPlatformFetch(async () => {
      throw new Error("offline");
    });
    await state().unlockWithPassword(PASSWORD);
    expect(state().vault.ciphers).toEqual([]);
    expect(state().account!.lastSync).toBe("2025-03-01T10:00:00.000Z");
  });
});
