// The account's own writes: the master password checked, changed or used to
// delete the account, a registration, the hint, the profile; and the reads
// beside them: the user's public key, the server's version, a password's
// count in the breached-password range service. The keys stay in the store; screens hand over what was typed.
import {
  apiDeleteAccount,
  apiPasswordHint,
  apiServerVersion,
  apiUpdateProfile,
  breachedPasswordCount,
  breachedRange,
  mayHaveBeenApplied,
} from "../server_api";
import { changeMasterPassword, decryptPrivateKey, masterPasswordServerHash, registerAccount, verifyMasterPassword } from "../account_flows";
import { publicKeyFromPrivate } from "../vault_crypto";
import type { StoreContext } from "./storeContext";
import { syncedAfterChange } from "./syncAfterChange";
import type { AccountSecurityActions } from "./types";
import { written } from "./written";

export const DELETION_UNCONFIRMED_MESSAGE =
  "The server did not confirm the deletion. It may have been applied: if you can no longer log in, your account is gone.";

export function createAccountSecuritySlice(ctx: Pick<StoreContext, "get">): AccountSecurityActions {
  return {
    async verifyMasterPassword(password) {
      const account = ctx.get().account;
      return account ? verifyMasterPassword(account, password) : false;
    },

    async changeMasterPassword(current, next, hint) {
      const { account, unlockedKeys } = ctx.get();
      if (!account || !unlockedKeys) throw new Error("Vault is locked");
      if (!(await verifyMasterPassword(account, current))) throw new Error("Current master password is incorrect.");
      try {
        await changeMasterPassword(account, unlockedKeys.userKey, current, next, hint);
      } catch (error) {
        if (!mayHaveBeenApplied(error)) throw error;
        // A change the server made ends this session, which the sync after it finds; the logout closes
        // the form that would say the change is unconfirmed, so a toast says it.
        await syncedAfterChange(ctx.get);
        if (ctx.get().account?.userId !== account.userId && error instanceof Error) ctx.get().toast(error.message, "error");
        throw error;
      }
      // The server ends this session's tokens: the user logs in with the new password.
      ctx.get().toast("Master password changed. Please log in again.");
      ctx.get().logout();
    },

    async deleteAccount(password) {
      const account = ctx.get().account;
      if (!account) return false;
      const proof = await masterPasswordServerHash(account, password);
      await written(
        ctx.get,
        apiDeleteAccount(proof).catch((error: unknown) => {
          throw mayHaveBeenApplied(error) ? new Error(DELETION_UNCONFIRMED_MESSAGE, { cause: error }) : error;
        }),
      );
      ctx.get().toast("Your account has been deleted");
      ctx.get().logout();
      return true;
    },

    register: (registration) => registerAccount(registration),

    requestPasswordHint: (email) => apiPasswordHint(email),

    async updateProfile(name) {
      // The profile update replaces the hint too, so the current one goes back unchanged.
      await written(ctx.get, apiUpdateProfile(name, ctx.get().account?.sync?.head.profile?.masterPasswordHint ?? null));
      await syncedAfterChange(ctx.get);
    },

    serverVersion: () => apiServerVersion(),

    breachedPasswordCount: (sha1Hex) => breachedPasswordCount(sha1Hex),

    breachedRange: (prefix) => breachedRange(prefix),

    async ownPublicKey() {
      const { account, unlockedKeys } = ctx.get();
      if (!account || !unlockedKeys) return null;
      const privateKey = await decryptPrivateKey(account.sync?.head.profile?.privateKey || account.encPrivateKey, unlockedKeys.userKey);
      return privateKey ? publicKeyFromPrivate(privateKey) : null;
    },
  };
}
