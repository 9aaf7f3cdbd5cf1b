import { afterEach, describe, expect, it, vi } from "vitest";
import { setPlatformFetch } from "../server_api";
import { standardFetch } from "../server_api/platformFetch";
import { CipherKind, newCipher } from "../vault_crypto";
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
    const late = state().sync({ silent: true });
    state().lock();
    await state().unlockWithPassword(PASSWORD);
    await expect(late).rejects.toThrow();
    await world.settle();
    expect(shown()).toEqual({ vaultLoaded: true, failed: false, items: [] });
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
