import { describe, expect, it, vi } from "vitest";
import { createStore } from "zustand/vanilla";
import { syncAfterChange } from "./syncAfterChange";

// A store whose sync keeps the one-at-a-time rule: a call while one runs returns at once.
function syncingStore() {
  const finishers: Array<() => void> = [];
  const store = createStore<{ syncing: boolean; sync: () => Promise<void>; started: number }>()((set, get) => ({
    syncing: false,
    started: 0,
    sync: vi.fn(async () => {
      if (get().syncing) return;
      set({ syncing: true, started: get().started + 1 });
      await new Promise<void>((done) => finishers.push(done));
      set({ syncing: false });
    }),
  }));
  const finishNext = async () => {
    finishers.shift()!();
    await new Promise((r) => setTimeout(r, 0));
  };
  return { store, finishNext };
}

describe("syncAfterChange", () => {
  it("runs a sync at once when none is under way", async () => {
    const { store, finishNext } = syncingStore();
    const done = syncAfterChange(store);
    expect(store.getState().started).toBe(1);
    await finishNext();
    await done;
  });

  it("waits for a sync already under way, then runs one of its own", async () => {
    const { store, finishNext } = syncingStore();
    void store.getState().sync();
    let settled = false;
    const done = syncAfterChange(store).then(() => (settled = true));
    await finishNext();
    // The earlier sync may have been answered before the change; a second one is needed.
    expect(store.getState().started).toBe(2);
    expect(settled).toBe(false);
    await finishNext();
    await done;
    expect(settled).toBe(true);
  });

  it("passes the sync's failure to its caller", async () => {
    const store = createStore(() => ({ syncing: false, sync: vi.fn(async () => Promise.reject(new Error("Network down"))) }));
    await expect(syncAfterChange(store)).rejects.toThrow("Network down");
    expect(store.getState().sync).toHaveBeenCalledWith({ silent: true });
  });
});
