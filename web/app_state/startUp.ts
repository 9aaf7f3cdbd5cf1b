// The start step the application root awaits before any route shows: stored
// secrets into their protected form, the active account's secrets read back,
// the store's other protected fields (the generator history) loaded, then the
// automatic unlock.
import type { StoreContext } from "./storeContext";

/** Never fails: whatever cannot be read leaves the account locked. */
export async function autoUnlockAtStart(ctx: StoreContext, tryAutoUnlock: () => Promise<void>): Promise<void> {
  const { records, guard } = ctx;
  try {
    await records.protectPlainSecrets();
    const stored = records.loadActiveAccount();
    const ticket = guard.ticket();
    const account = stored ? await records.reveal(stored) : null;
    if (account && guard.holds(ticket)) ctx.set({ account });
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
