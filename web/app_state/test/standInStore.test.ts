// The stand-in holds the real store's shape: its fields and its actions, no
// more and no fewer, and overrides of another shape do not compile.
import { describe, expect, it, vi } from "vitest";
import { MemorySyncCache } from "../../vault_sync";
import { createAppStore } from "../createAppStore";
import { MemoryStorage } from "./memoryStorage";
import { fakeAccount, resetAppStore, standInStore } from "./standInStore";

const real = createAppStore({
  storage: new MemoryStorage(),
  syncCache: new MemorySyncCache(),
}).getState();
const fieldsOf = (state: object) =>
  Object.fromEntries(Object.entries(state).filter(([name, value]) => name !== "lastActivity" && typeof value !== "function"));
const actionsOf = (state: object) => Object.keys(state).filter((name) => typeof state[name as keyof typeof state] === "function");

describe("the stand-in store", () => {
  it("holds the fields of a fresh store, and a spy for each of its actions", () => {
    const state = standInStore().getState();
    expect(fieldsOf(state)).toEqual(fieldsOf(real));
    expect(actionsOf(state).sort()).toEqual(actionsOf(real).sort());
    expect(actionsOf(state).every((name) => vi.isMockFunction(state[name as keyof typeof state]))).toBe(true);
  });

  it("takes overrides in turn, each a spy, a function one over the state built before it; a reset starts afresh", async () => {
    const state = resetAppStore({ status: "unlocked", saveFolder: async () => "f1" }, (store) => ({
      syncAfterChange: () => store.getState().sync(),
    }));
    expect(state.status).toBe("unlocked");
    expect(await state.saveFolder(null, "Work")).toBe("f1");
    await state.syncAfterChange();
    expect(state.sync).toHaveBeenCalledTimes(1);

    const fresh = resetAppStore();
    expect(fresh.status).toBe("loggedOut");
    expect(fresh.sync).not.toHaveBeenCalled();
    expect(await fresh.saveFolder(null, "Work")).toBe("folder-id");
  });

  it("refuses overrides of another shape", () => {
    // @ts-expect-error: an account record has more than an address
    resetAppStore({ account: { email: "me@example.com" } });
    // @ts-expect-error: the settings are whole
    resetAppStore({ settings: { showIcons: false } });
    // @ts-expect-error: no such action
    resetAppStore({ unlockEverything: () => {} });
    expect(resetAppStore({ account: fakeAccount("me") }).account?.email).toBe("me@example.com");
  });
});
