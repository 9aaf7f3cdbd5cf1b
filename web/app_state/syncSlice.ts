// The sync: one at a time, replacing the cached encrypted copy and the
// decrypted vault from the server, the copy only once the answer decrypted.
import { apiSync } from "../server_api";
import { buildUnlockedKeys, decryptVault } from "../account_flows";
import type { DecryptedVault, UnlockedKeys } from "../vault_crypto";
import type { StoreContext } from "./storeContext";
import type { VaultActions } from "./types";

export function createSyncSlice(ctx: StoreContext): Pick<VaultActions, "sync"> {
  return {
    async sync({ silent = false } = {}) {
      // The flag is the guard: tested and set before the first wait.
      if (ctx.get().syncing) return;
      ctx.set({ syncing: true });
      const ticket = ctx.guard.ticket();
      let dropped = false;
      try {
        const data = await apiSync();
        if (!ctx.guard.holds(ticket)) {
          dropped = true;
          return;
        }
        const account = ctx.get().account!;
        const profile = data.profile;
        // Decrypted before anything is stored: an answer that cannot be read leaves the cached copy as it was.
        const ring = ctx.get().ring;
        let unlocked: { ring: UnlockedKeys; vault: DecryptedVault } | null = null;
        if (ring) {
          const rebuilt = await buildUnlockedKeys(ring.userKey, data, profile.privateKey);
          unlocked = { ring: rebuilt, vault: await decryptVault(data, rebuilt) };
          if (!ctx.guard.holds(ticket)) {
            dropped = true;
            return;
          }
        }
        ctx.updateAccount({
          sync: data,
          lastSync: new Date(ctx.now()).toISOString(),
          name: profile.name ?? "",
          email: profile.email,
          encPrivateKey: profile.privateKey ?? account.encPrivateKey ?? null,
          avatarColor: profile.avatarColor ?? null,
        });
        if (unlocked) {
          if (profile.key && profile.key !== account.protectedUserKey) ctx.updateAccount({ protectedUserKey: profile.key });
          ctx.set(unlocked);
        }
        if (!silent) ctx.get().toast("Vault synced");
      } catch (error) {
        if (!silent) ctx.get().toast((error instanceof Error && error.message) || "Sync failed", "error");
        throw error;
      } finally {
        ctx.set({ syncing: false });
        // The answer belonged to a session that has ended; the vault open now still wants fresh data.
        if (dropped && ctx.get().ring) {
          void ctx
            .get()
            .sync({ silent: true })
            .catch(() => {});
        }
      }
    },
  };
}
