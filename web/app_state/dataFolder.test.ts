import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setClientStorage } from "../server_api";
import { createAppStore } from "./createAppStore";
import { storageProblemMessage } from "./dataFolder";
import { FakeHost, installHost } from "./test/fakeHost";
import { MemoryStorage } from "./test/memoryStorage";

let storage: MemoryStorage;
let host: FakeHost;

beforeEach(() => {
  storage = new MemoryStorage();
  host = new FakeHost();
  installHost(host);
  setClientStorage(storage);
});
afterEach(() => installHost(null));

const FULL = { path: "/home/tess/.local/share/com.hollisk.quillock", problem: "the disk is full" };

describe("the data folder", () => {
  it("that cannot take writes at start is named before anything is written", async () => {
    host.dataFolder = { ...FULL, problem: "it is on a read-only disk" };
    const store = createAppStore({ storage });
    await vi.waitFor(() => expect(store.getState().storageProblem).not.toBeNull());
    expect(store.getState().storageProblem).toBe(
      "Quillock cannot save to its data folder /home/tess/.local/share/com.hollisk.quillock: it is on a read-only disk. What you change now is lost when Quillock closes.",
    );
    expect(host.dataFolderChecks).toEqual([0]);
  });

  it("is checked once for the writes of a turn, with their size, and the notice goes once writes last again", async () => {
    const store = createAppStore({ storage });
    await vi.waitFor(() => expect(host.dataFolderChecks).toHaveLength(1));
    expect(store.getState().storageProblem).toBeNull();

    host.dataFolder = FULL;
    store.getState().updateSettings({ theme: "light" });
    store.getState().updateSettings({ showIcons: false });
    await vi.waitFor(() => expect(store.getState().storageProblem).toBe(storageProblemMessage(FULL)));
    expect(host.dataFolderChecks).toHaveLength(2);
    const settingsBytes = 2 * ("qk.settings".length + storage.getItem("qk.settings")!.length);
    expect(host.dataFolderChecks[1]).toBeGreaterThan(settingsBytes);

    host.dataFolder = { ...FULL, problem: null };
    store.getState().updateSettings({ theme: "dark" });
    await vi.waitFor(() => expect(store.getState().storageProblem).toBeNull());
    expect(host.dataFolderChecks).toHaveLength(3);
  });

  it("is checked a few times for a run of writes over many turns, not once a turn", async () => {
    const store = createAppStore({ storage });
    await vi.waitFor(() => expect(host.dataFolderChecks).toHaveLength(1));
    for (let i = 0; i < 20; i++) {
      store.getState().updateSettings({ clearClipboard: i });
      await Promise.resolve();
    }
    await new Promise((turn) => setTimeout(turn, 0));
    expect(host.dataFolderChecks.length).toBeLessThan(10);
    // Every write's size is counted by a check all the same.
    const settingsBytes = 2 * ("qk.settings".length + storage.getItem("qk.settings")!.length);
    expect(host.dataFolderChecks.slice(1).reduce((sum, bytes) => sum + bytes, 0)).toBeGreaterThan(19 * settingsBytes);
  });

  it("is not looked at without a host", async () => {
    installHost(null);
    const store = createAppStore({ storage });
    store.getState().updateSettings({ theme: "light" });
    await new Promise((turn) => setTimeout(turn, 0));
    expect(store.getState().storageProblem).toBeNull();
    expect(host.dataFolderChecks).toEqual([]);
  });
});
