// A lock or a log-out ends the page's process: the host starts the app again
// in a new one, so no key, password or decrypted item of the vault that was
// open outlives it in memory (the script engine's copies and strings cannot be
// wiped any other way). What the new page needs of this one is handed over in
// the host's memory: whether the active account stays locked, the user keys
// under a PIN that live only in memory, the notes still to show.
import type { Handover, PageRenewal } from "./pageHandover";
import type { StoreContext } from "./storeContext";
import type { AppState } from "./types";

/**
 * Hands the page over to a new one, once this page's writes are made (the
 * stored records, their protected secrets, the cached copies) and `pending`
 * has settled; false when the page lives on (no host, or the session moved on
 * meanwhile).
 */
export async function startAfresh(ctx: StoreContext, stayLocked: boolean, pending: Promise<unknown>[] = []): Promise<boolean> {
  const sessionCheck = ctx.guard.sessionCheck();
  // The screen this page would show next is the new page's to show.
  ctx.set({ renewing: true });
  await Promise.allSettled([ctx.records.secrets.settled(), ctx.persisted.settled(), ctx.cache.settled(), ...pending]);
  // A form that went with the screen change notes its discarded changes as it goes.
  await new Promise((done) => setTimeout(done, 0));
  const { addingAccount, toasts } = ctx.get();
  const renewing =
    ctx.guard.holds(sessionCheck) &&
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

// The next page starts once the vault is open and its items are in (or a while
// after the unlock, should they not come), so its start takes nothing from the unlock's.
const AFTER_ITEMS_MS = 1_000;
const AFTER_UNLOCK_MS = 10_000;

/**
 * Asks the host, once per page, to start the next page ahead while the vault
 * is open, so that a lock shows a page already loaded. That page reads
 * nothing stored until it is shown (`waitForPageTurn`).
 */
export function prepareNextPageOnceOpen(subscribe: (listener: (state: AppState) => void) => () => void, renewal: PageRenewal): void {
  const prepare = renewal.prepare?.bind(renewal);
  if (!prepare) return;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let itemsIn = false;
  const later = (ms: number) => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      stop();
      prepare();
    }, ms);
  };
  const stop = subscribe((state) => {
    if (state.status !== "unlocked") {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      itemsIn = false;
    } else if (state.vaultLoaded && !itemsIn) {
      itemsIn = true;
      later(AFTER_ITEMS_MS);
    } else if (timer === null) {
      later(AFTER_UNLOCK_MS);
    }
  });
}
