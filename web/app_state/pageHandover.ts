// What a page hands over to the one the host starts after it (see
// pageRenewal.ts), and the host's road for it: the hand-over lives in the
// host's memory only, and the new page takes it once.
import { hasHost, hostCommands } from "../host_bindings";
import type { Toast } from "./types";

export interface Handover {
  /** The active account was locked: the new page does not unlock it on its own (under "Never"). */
  stayLocked: boolean;
  addingAccount: boolean;
  /** The in-memory PIN-protected user keys, by user id. */
  pinKeys: [string, string][];
  /** The accounts whose unsaved changes were dropped at their lock, told at their next unlock. */
  discardedAtLock: string[];
  toasts: Pick<Toast, "message" | "kind">[];
}

export interface PageRenewal {
  /**
   * Hands `handover` to the host, which ends this page's process and loads the
   * app again; false when it cannot (no host), and this page lives on.
   */
  renew(handover: Handover): Promise<boolean>;
  /** What the page before this one handed over, once; null at the program's start. */
  take(): Promise<Handover | null>;
  /** Has the next page started ahead, so that a renewal need not wait for it to load. */
  prepare?(): void;
}

// A spare page's hand-over, taken before the store began; the store's take() has it.
let takenAhead: string | null = null;

/**
 * A spare page (the host starts one ahead, its address marked `?spare=`)
 * waits here, before the store reads anything stored, until the host shows it
 * in place of the page before; it then takes that page's address and its
 * hand-over. Any other page goes on at once.
 */
export async function waitForPageTurn(): Promise<void> {
  const mark = typeof location === "undefined" ? null : new URLSearchParams(location.search).get("spare");
  if (mark === null || !hasHost()) return;
  try {
    const turn = await hostCommands.takeSpareTurn(mark);
    takenAhead = turn.handover;
    history.replaceState(null, "", turn.address);
  } catch (error) {
    // Not the host's spare after all: it starts as any page would.
    console.warn("The spare page was not shown", error);
    history.replaceState(null, "", location.pathname + location.hash);
  }
}

/** Reads a handover leniently: it comes from this program's own page of a moment ago. */
export function readHandover(text: string): Handover | null {
  try {
    const value = JSON.parse(text) as Partial<Handover>;
    return {
      stayLocked: value.stayLocked === true,
      addingAccount: value.addingAccount === true,
      pinKeys: Array.isArray(value.pinKeys) ? value.pinKeys : [],
      discardedAtLock: Array.isArray(value.discardedAtLock) ? value.discardedAtLock : [],
      toasts: Array.isArray(value.toasts) ? value.toasts : [],
    };
  } catch {
    return null;
  }
}

/** Through the host's window commands. */
export const hostPageRenewal: PageRenewal = {
  async renew(handover) {
    if (!hasHost()) return false;
    try {
      await hostCommands.renewPage(JSON.stringify(handover));
      return true;
    } catch (error) {
      console.warn("The page could not be started afresh", error);
      return false;
    }
  },
  async take() {
    if (!hasHost()) return null;
    try {
      const text = takenAhead ?? (await hostCommands.takePageHandover());
      takenAhead = null;
      return typeof text === "string" ? readHandover(text) : null;
    } catch {
      return null;
    }
  },
  prepare() {
    if (hasHost()) hostCommands.preparePageRenewal().catch(() => {});
  },
};
