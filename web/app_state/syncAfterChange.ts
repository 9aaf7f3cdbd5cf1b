// One sync at a time, and the sync a change asks for. A sync already under
// way may have been answered before the change, and a plain `sync` returns at
// once while one runs; so the sync after a change waits for it and then runs
// one of its own, which every caller that asked meanwhile shares. Its failure
// follows one rule, `syncedAfterChange`, whoever asked for it.
import { reasonOf } from "../bytes";
import type { AppState } from "./types";

export interface SyncRuns {
  /** Starts a run unless one is under way; then it resolves at once, without waiting for that one. */
  start(silent: boolean): Promise<void>;
  /** Settles with a run that started after this call: one under way is waited for first. */
  next(): Promise<void>;
}

export function syncRuns(run: (silent: boolean) => Promise<void>): SyncRuns {
  let running: Promise<void> | null = null;
  let next: Promise<void> | null = null;
  const begin = (silent: boolean) => {
    const done = run(silent).finally(() => {
      running = null;
    });
    running = done;
    return done;
  };
  return {
    start: (silent) => (running ? Promise.resolve() : begin(silent)),
    next() {
      if (!running) return begin(true);
      // One started by anyone after the one under way ended began after this call too.
      next ??= running
        .catch(() => {})
        .then(() => {
          next = null;
          return running ?? begin(true);
        });
      return next;
    },
  };
}

export type SyncFailureState = Pick<AppState, "toast" | "syncFailure" | "syncFailureShown">;

/**
 * Tells a sync's failure once, in its own words or "Sync failed": a screen
 * that shows the store's `syncFailure` says it already, and a toast would
 * repeat it.
 */
export function reportSyncFailure(state: SyncFailureState, error: unknown): void {
  if (state.syncFailureShown > 0 && state.syncFailure !== null) return;
  state.toast(reasonOf(error, "Sync failed"), "error");
}

/**
 * The sync after a change the server took, and the one rule for its failure:
 * the change stands, so the failure fails no caller; it is told once, by
 * `reportSyncFailure`, unless the caller's own failure is about what this sync
 * could not tell (what an upload left, how much of an import arrived) and so
 * says it (`toldByCaller`), or the sync is the quiet one an unlock starts,
 * whose failure only the screens that show the store's `syncFailure` tell
 * (`quiet`): the vault stays as decrypted from the stored copy. Resolves to
 * whether the store now holds the server's state, for the callers that go on
 * to read it.
 */
export async function syncedAfterChange(
  get: () => SyncFailureState & Pick<AppState, "syncAfterChange">,
  { toldByCaller = false, quiet = false } = {},
): Promise<boolean> {
  try {
    await get().syncAfterChange();
    return true;
  } catch (error) {
    if (!toldByCaller && !quiet) reportSyncFailure(get(), error);
    return false;
  }
}
