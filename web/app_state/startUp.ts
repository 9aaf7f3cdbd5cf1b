// The start step the application root awaits before any route shows: stored
// secrets into their protected form, each under a key of its own; what was
// given up in a run whose writes did not last given up again; the active
// account's secrets read back, the store's other protected fields (the
// generator history) loaded, then the automatic unlock.
import type { StoreContext } from "./storeContext";
import { DEFAULT_SETTINGS, TIMEOUT_NEVER } from "./settings";

export const NEVER_GONE_MESSAGE = `The vault time-out is no longer "Never": the keyring no longer holds the key that unlocked at start. It is now ${DEFAULT_SETTINGS.vaultTimeout} minutes.`;
export const PIN_GONE_MESSAGE = "PIN unlock after a restart is off: the keyring no longer holds its key.";

export function loggedOutMessage(email: string): string {
  return `${email} is logged out on this device: the keyring no longer holds its key.`;
}

/** Never fails: whatever cannot be read leaves the account locked. */
export async function autoUnlockAtStart(ctx: StoreContext, tryAutoUnlock: () => Promise<void>): Promise<void> {
  const { records, guard } = ctx;
  try {
    await records.protectUnderOwnKeys();
    await closeWhatWasGivenUp(ctx);
    const stored = records.loadActiveAccount();
    const sessionCheck = guard.sessionCheck();
    const account = stored ? await records.reveal(stored) : null;
    if (account && guard.holds(sessionCheck)) ctx.set({ account });
    ctx.set(await ctx.persisted.loadProtected());
  } catch (error) {
    console.warn("Could not read the stored secrets", error);
  }
  try {
    await tryAutoUnlock();
  } catch {
    // The account stays locked.
  }
}

/**
 * A secret whose key is gone from the keyring was given up (a log-out, leaving
 * "Never", a PIN cleared) by a run whose writes the disk did not keep, or by
 * the user in the keyring: it is given up again, and the user told once.
 */
async function closeWhatWasGivenUp(ctx: StoreContext): Promise<void> {
  const { records } = ctx;
  let neverGone = false;
  let changed = false;
  for (const { stored, gone } of await records.withGoneKeys()) {
    if (gone.length === 0) continue;
    changed = true;
    if (gone.includes("tokens")) {
      records.remove(stored.userId);
      ctx.get().toast(loggedOutMessage(stored.email), "error");
      continue;
    }
    if (gone.includes("autoUnlockKey")) {
      records.patchStored(stored.userId, { autoUnlockKey: null });
      neverGone = true;
    }
    if (gone.includes("pinProtectedUserKey")) {
      records.patchStored(stored.userId, { pinProtectedUserKey: null });
      ctx.get().toast(PIN_GONE_MESSAGE, "error");
    }
  }
  if (!changed) return;
  const active = records.loadActiveAccount();
  if (active) records.setActiveUserId(active.userId);
  else records.clearActiveUserId();
  ctx.set({ account: active ? records.revealKnown(active) : null, accounts: records.summaries(), status: active ? "locked" : "loggedOut" });
  if (neverGone && ctx.get().settings.vaultTimeout === TIMEOUT_NEVER) {
    ctx.get().updateSettings({ vaultTimeout: DEFAULT_SETTINGS.vaultTimeout });
    ctx.get().toast(NEVER_GONE_MESSAGE, "error");
  }
}
