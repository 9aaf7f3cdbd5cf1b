// Every write a store action makes to the server goes through `written`. A
// write that failed in a way that may have come after the server applied it
// (its answer lost or unreadable, a gateway's 5xx) is followed by the sync
// after a change, so the window shows what the server holds instead of a
// guess; the failure itself is passed on as it came.
import { mayHaveBeenApplied } from "../server_api";
import { syncedAfterChange, type SyncFailureState } from "./syncAfterChange";
import type { AppState } from "./types";

export type WriteState = Pick<AppState, "account" | "syncAfterChange"> & SyncFailureState;

/** The answer of a write: `request` is the write, made just now for the active account. */
export async function written<T>(get: () => WriteState, request: Promise<T>): Promise<T> {
  const userId = get().account?.userId;
  try {
    return await request;
  } catch (error) {
    // Another account's vault is none of this write's business: its own unlock synced it.
    if (mayHaveBeenApplied(error) && get().account?.userId === userId) void syncedAfterChange(get);
    throw error;
  }
}
