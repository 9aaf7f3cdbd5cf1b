// A lock or a log-out ends the page's process: the host starts the app again
// in a new one, so no key, password or decrypted item of the vault that was
// open outlives it in memory (the script engine's copies and strings cannot be
// wiped any other way). What the new page needs of this one is handed over in
// the host's memory: whether the active account stays locked, the user keys
// under a PIN that live only in memory, the notes still to show.
import { hasHost, hostCommands } from "../host_bindings";
import type { StoreContext } from "./storeContext";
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
      const text = await hostCommands.takePageHandover();
      return typeof text === "string" ? readHandover(text) : null;
    } catch {
      return null;
    }
  },
};

/**
 * Hands the page over to a new one, once this page's writes are made (the
 * stored records, their protected secrets, the cached copies) and `pending`
 * has settled; false when the page lives on (no host, or the session moved on
 * meanwhile).
 */
export async function startAfresh(ctx: StoreContext, stayLocked: boolean, pending: Promise<unknown>[] = []): Promise<boolean> {
  const ticket = ctx.guard.ticket();
  // The screen this page would show next is the new page's to show.
  ctx.set({ renewing: true });
  await Promise.allSettled([ctx.records.secrets.settled(), ctx.persisted.settled(), ctx.cache.settled(), ...pending]);
  // A form that went with the screen change notes its discarded changes as it goes.
  await new Promise((done) => setTimeout(done, 0));
  const { addingAccount, toasts } = ctx.get();
  const renewing =
    ctx.guard.holds(ticket) &&
    (await ctx.renewal.renew({
      stayLocked,
      addingAccount,
      pinKeys: [...ctx.pinKeys],
      discardedAtLock: [...ctx.discardedAtLock],
      toasts: toasts.map(({ message, kind }) => ({ message, kind })),
    }));
  if (!renewing) ctx.set({ renewing: false });
  return renewing;
}

/** The new page takes what the one before handed over; at the program's start nothing. */
export function takeOver(ctx: StoreContext, handover: Handover): void {
  for (const [userId, key] of handover.pinKeys) ctx.pinKeys.set(userId, key);
  for (const userId of handover.discardedAtLock) ctx.discardedAtLock.add(userId);
  if (handover.addingAccount) ctx.set({ addingAccount: true, status: "loggedOut" });
  for (const { message, kind } of handover.toasts) ctx.get().toast(message, kind);
}
