import { describe, expect, it } from "vitest";
import { syncedAfterChange, syncRuns } from "./syncAfterChange";
import { standInStore } from "./test/standInStore";

// Runs that end when told: each records whether it was silent.
function heldRuns() {
  const started: boolean[] = [];
  const finishers: Array<(failure?: Error) => void> = [];
  const runs = syncRuns(
    (silent) =>
      new Promise<void>((done, fail) => {
        started.push(silent);
        finishers.push((failure) => (failure ? fail(failure) : done()));
      }),
  );
  const finishNext = async (failure?: Error) => {
    finishers.shift()!(failure);
    await new Promise((r) => setTimeout(r, 0));
  };
  return { runs, started, finishNext };
}

describe("the sync after a change", () => {
  it("runs a silent sync at once when none is under way", async () => {
    const { runs, started, finishNext } = heldRuns();
    const done = runs.next();
    expect(started).toEqual([true]);
    await finishNext();
    await done;
  });

  it("waits for a sync already under way, then runs one of its own that every call made meanwhile shares", async () => {
    const { runs, started, finishNext } = heldRuns();
    void runs.start(false);
    let settled = 0;
    const first = runs.next().then(() => settled++);
    const second = runs.next().then(() => settled++);
    // A plain sync asked for meanwhile returns at once and starts nothing.
    await runs.start(false);
    await finishNext();
    // The earlier sync may have been answered before the change; a second one is needed.
    expect(started).toEqual([false, true]);
    expect(settled).toBe(0);
    await finishNext();
    await Promise.all([first, second]);
    expect(settled).toBe(2);
  });

  it("runs its own after a sync under way fails, and passes its own failure on", async () => {
    const { runs, started, finishNext } = heldRuns();
    void runs.start(false).catch(() => {});
    const failure = runs.next().catch((error: Error) => error.message);
    await finishNext(new Error("Earlier one down"));
    expect(started).toHaveLength(2);
    await finishNext(new Error("Network down"));
    expect(await failure).toBe("Network down");
  });
});

describe("the failure of the sync after a change", () => {
  it.each<[string, Error | null, { shown?: boolean; toldByCaller?: boolean }, boolean, string[]]>([
    ["a sync that succeeds", null, {}, true, []],
    ["a failure with its reason", new Error("Network down"), {}, false, ["Network down"]],
    ["a failure without one", new Error(""), {}, false, ["Sync failed"]],
    ["a failure a screen shows already", new Error("Network down"), { shown: true }, false, []],
    ["a failure the caller's own failure tells", new Error("Network down"), { toldByCaller: true }, false, []],
  ])("%s: never fails, told once", async (_case, failure, { shown = false, toldByCaller }, synced, told) => {
    const store = standInStore({
      syncFailure: shown ? "Network down" : null,
      syncFailureShown: shown ? 1 : 0,
      syncAfterChange: async () => {
        if (failure) throw failure;
      },
    });
    expect(await syncedAfterChange(store.getState, { toldByCaller })).toBe(synced);
    expect(store.getState().toast.mock.calls).toEqual(told.map((message) => [message, "error"]));
  });
});
