// The sync: one at a time, replacing the cached encrypted copy and the
// decrypted vault from the server, the copy only once the answer decrypted,
// but never weakening what this client holds (heldOverSync). Edits the
// server took while the sync was in flight go over its answer.
import { reasonOf } from "../bytes";
import { apiSyncAnswer, readSyncBody, type SyncHead, syncHead } from "../server_api";
import { cachedItem, endSyncWorkersSoon, type ItemPlaces, openSyncAnswer, warmSyncWorkers } from "../vault_sync";
import type { DecryptedVault, UnlockedKeys } from "../vault_crypto";
import { EMAIL_REFUSED_MESSAGE, emailOverAnswer, keptOverAnswer, WRAP_REFUSED_MESSAGE, wrapOpensToUserKey } from "./heldOverSync";
import { checkedKeyOpening } from "./organizationTrust";
import type { StoreContext } from "./storeContext";
import { reportSyncFailure, syncRuns } from "./syncAfterChange";
import type { VaultActions } from "./types";

export function createSyncSlice(ctx: StoreContext): Pick<VaultActions, "sync" | "syncAfterChange"> {
  // A refused wrap is told once for each the server sends, not at every sync.
  const refusedWraps = new Set<string>();
  const refusedEmails = new Set<string>();
  const run = async (silent: boolean) => {
    // Set before the first wait, so that no reader sees a sync under way as idle.
    ctx.set({ syncing: true });
    const sessionCheck = ctx.guard.sessionCheck();
    // Kept from before the request leaves: the server may answer with a vault older than an edit made meanwhile.
    const edits = ctx.keepEdits();
    // What the answer is judged against: the vault as it stood before the request left.
    const held = ctx.get().vaultLoaded ? ctx.get().vault : null;
    try {
      // The workers are idle while the server makes its answer (and ended soon
      // after the last open): they start and compile the decryption meanwhile,
      // which their first chunks would otherwise wait for.
      if (ctx.get().unlockedKeys) warmSyncWorkers(ctx.get().vaultLoaded ? ctx.get().vault.ciphers.length : undefined);
      // A log-in's answer was asked for before its vault was up.
      const ahead = ctx.syncAhead;
      ctx.syncAhead = null;
      if (ahead && !ctx.guard.holds(ahead.sessionCheck))
        void ahead.answer.then(
          (early) => early.discard(),
          () => {},
        );
      const answer = await (ahead && ctx.guard.holds(ahead.sessionCheck) ? ahead.answer : apiSyncAnswer());
      // An answer for a session that has ended is dropped; the unlock that opened the next one syncs it.
      if (!ctx.guard.holds(sessionCheck)) return answer.discard();
      const account = ctx.get().account!;
      // Decrypted before anything is stored: an answer that cannot be read leaves the cached copy as it was.
      const unlockedKeys = ctx.get().unlockedKeys;
      let unlocked: { unlockedKeys: UnlockedKeys; vault: DecryptedVault } | null = null;
      let copy: { head: SyncHead; body: Uint8Array; places?: ItemPlaces | null };
      const keys = checkedKeyOpening(ctx);
      if (unlockedKeys) {
        // Decrypted as it comes.
        const opened = await openSyncAnswer(answer, (head) => keys.open(unlockedKeys.userKey, head, head.profile.privateKey));
        if (!ctx.guard.holds(sessionCheck)) return;
        unlocked = { unlockedKeys: opened.keys, vault: opened.vault };
        copy = opened;
      } else {
        const body = await answer.bytes();
        copy = { head: syncHead(readSyncBody(body)), body };
      }
      const profile = copy.head.profile;
      let wrapTaken = false;
      let kept: Awaited<ReturnType<typeof keptOverAnswer>> | null = null;
      if (unlocked) {
        const wrap = profile.key;
        if (wrap && wrap !== account.protectedUserKey) {
          const masterKey = ctx.unlockMasterKey?.userId === account.userId ? ctx.unlockMasterKey.key : null;
          wrapTaken = await wrapOpensToUserKey(wrap, masterKey, unlocked.unlockedKeys.userKey.key);
          if (!wrapTaken && !refusedWraps.has(wrap)) {
            refusedWraps.add(wrap);
            ctx.get().toast(WRAP_REFUSED_MESSAGE, "error");
          }
        }
        const heldSync = account.sync;
        const body = copy.body;
        kept = await keptOverAnswer(held, unlocked.vault, {
          held: async (id) =>
            heldSync
              ? cachedItem(id, heldSync.changes, { item: (itemId) => ctx.cache.readItem(account.userId, itemId), body: ctx.cachedSyncBody })
              : undefined,
          answer: (id) => cachedItem(id, [], { item: async () => undefined, body: async () => body }),
        });
        if (!ctx.guard.holds(sessionCheck)) return;
      }
      const email = emailOverAnswer(account.email, profile.email);
      if (email.refused && !refusedEmails.has(profile.email)) {
        refusedEmails.add(profile.email);
        ctx.get().toast(EMAIL_REFUSED_MESSAGE, "error");
      }
      // Those edits go over the answer, in both copies: applied again, an edit the answer holds changes nothing.
      const since = edits.take();
      ctx.replaceCachedSync(
        { body: copy.body, head: copy.head, places: copy.places, syncedAt: new Date(ctx.now()).toISOString() },
        {
          name: profile.name ?? "",
          email: email.email,
          encPrivateKey: profile.privateKey ?? account.encPrivateKey ?? null,
          avatarColor: profile.avatarColor ?? null,
        },
        [...(kept?.changes ?? []), ...since.flatMap((edit) => edit.cached)],
      );
      if (unlocked && kept) {
        if (wrapTaken) ctx.updateAccount({ protectedUserKey: profile.key! });
        const vault = since.reduce((current, edit) => ({ ...current, ...edit.vault(current) }), kept.vault);
        ctx.set({ unlockedKeys: unlocked.unlockedKeys, vault, vaultLoaded: true });
        endSyncWorkersSoon();
        if (kept.notice) ctx.get().toast(kept.notice, "error");
        keys.settle();
      }
      ctx.set({ syncFailure: null });
      if (!silent) ctx.get().toast("Vault synced");
    } catch (error) {
      // Kept for the screens, silent or not: without a copy the vault screen has nothing else to say why it is empty.
      if (ctx.guard.holds(sessionCheck)) ctx.set({ syncFailure: reasonOf(error, "Sync failed") });
      if (!silent) reportSyncFailure(ctx.get(), error);
      throw error;
    } finally {
      edits.take();
      ctx.set({ syncing: false });
    }
  };
  const runs = syncRuns(run);

  return {
    sync: ({ silent = false } = {}) => runs.start(silent),
    // With no vault open there is nothing to bring up to date: the next unlock syncs.
    syncAfterChange: () => (ctx.get().unlockedKeys ? runs.next() : Promise.resolve()),
  };
}
