import { describe, expect, it } from "vitest";
import { createAppStore } from "./createAppStore";
import { type Handover, type PageRenewal, readHandover } from "./pageHandover";
import { TIMEOUT_NEVER } from "./settings";
import { useStoreWorld } from "./test/harness";
import type { AppState } from "./types";
import { DISCARDED_AT_LOCK_MESSAGE } from "./unlockRoutine";

const world = useStoreWorld();
const state = () => world.store.getState();

/** A host that takes the page's hand-over and gives it, as text, to the next page. */
function renewingHost() {
  const handovers: string[] = [];
  const renewal: PageRenewal = {
    async renew(handover) {
      handovers.push(JSON.stringify(handover));
      return true;
    },
    async take() {
      const text = handovers.shift();
      return text === undefined ? null : readHandover(text);
    },
  };
  return { handovers, renewal };
}

/** The store of the page before, over the world's storage, with a host that renews pages. */
function renewingStore() {
  const host = renewingHost();
  world.store = createAppStore({ storage: world.storage, syncCache: world.syncCache, pageRenewal: host.renewal });
  return host;
}

/** The new page the host loads after the renewal, over the same storage. */
async function newPage(host: ReturnType<typeof renewingHost>) {
  await world.store.whenPersisted();
  world.store = createAppStore({ storage: world.storage, syncCache: world.syncCache, pageRenewal: host.renewal });
  await world.store.autoUnlockAtStart();
  return world.store;
}

const handed = (host: ReturnType<typeof renewingHost>): Handover => JSON.parse(host.handovers[0]) as Handover;

describe("a closed vault hands the page over to a new one", () => {
  it.each([
    ["a lock", (s: AppState) => s.lock(), { stayLocked: true, addingAccount: false }, { status: "locked" }],
    ["a log-out", (s: AppState) => s.logout(), { stayLocked: false, addingAccount: false }, { status: "loggedOut", account: null }],
    [
      "adding an account",
      (s: AppState) => s.beginAddAccount(),
      { stayLocked: true, addingAccount: true },
      { status: "loggedOut", addingAccount: true },
    ],
  ] as const)("%s wipes the keys, hands over and the new page starts so", async (_case, close, handover, next) => {
    const host = renewingStore();
    await world.signUp("ada@example.com");
    const unlockedKeys = state().unlockedKeys!;
    close(state());
    expect(state()).toMatchObject({ unlockedKeys: null, renewing: true });
    expect([...unlockedKeys.userKey.key].every((byte) => byte === 0)).toBe(true);
    expect(() => unlockedKeys.userKey.toB64()).toThrow("Vault is locked");
    await world.store.whenPersisted();
    await new Promise((turn) => setTimeout(turn, 10));
    expect(handed(host)).toMatchObject(handover);

    await newPage(host);
    expect(state()).toMatchObject({ renewing: false, unlockedKeys: null, ...next });
  });

  it('a locked account stays locked under "Never"; its PIN in memory, a discarded form and the toasts carry over', async () => {
    const host = renewingStore();
    await world.signUp("ada@example.com");
    state().updateSettings({ vaultTimeout: TIMEOUT_NEVER, pinLockOnRestart: true });
    await state().setPin("2468");
    const userId = state().account!.userId;
    state().noteDiscardedAtLock(userId);
    state().toast("Sync failed", "error");
    state().lock();
    await world.store.whenPersisted();
    await new Promise((turn) => setTimeout(turn, 10));
    expect(handed(host)).toMatchObject({ stayLocked: true, pinKeys: [[userId, expect.any(String)]], discardedAtLock: [userId] });

    await newPage(host);
    expect(state().status).toBe("locked");
    expect(state().toasts.map((t) => t.message)).toEqual(["Sync failed"]);
    expect(state().canUnlockWithPin()).toBe(true);
    await state().unlockWithPin("2468");
    expect(state().status).toBe("unlocked");
    expect(state().toasts.map((t) => t.message)).toEqual(["Sync failed", DISCARDED_AT_LOCK_MESSAGE]);
    await world.settle();
  });

  it("a page the host cannot renew lives on, its keys wiped, and opens again", async () => {
    world.store = createAppStore({
      storage: world.storage,
      syncCache: world.syncCache,
      pageRenewal: { renew: async () => false, take: async () => null },
    });
    await world.signUp("ada@example.com");
    const unlockedKeys = state().unlockedKeys!;
    state().lock();
    await new Promise((turn) => setTimeout(turn, 10));
    expect(state()).toMatchObject({ status: "locked", renewing: false });
    expect([...unlockedKeys.userKey.key].every((byte) => byte === 0)).toBe(true);
    await state().unlockWithPassword("correct horse battery staple");
    expect(state().status).toBe("unlocked");
    await world.settle();
  });
});
