// Setting up the quicker unlocks while the vault is open: a PIN, kept as the
// user key under the PIN (in memory only when it must not outlive a restart)
// beside the PIN itself under the user key; and biometrics, the user key in
// the system's secret store behind its check.
import { protectUserKeyWithPin } from "../account_flows";
import { encryptText } from "../vault_crypto";
import { removeBiometricSecretOrFail, storeBiometricSecret } from "./biometrics";
import type { StoreContext } from "./storeContext";
import type { SessionActions } from "./types";
import { requireAccount } from "./unlockRoutine";

export function createUnlockSetUp(ctx: StoreContext): Pick<SessionActions, "setPin" | "setBiometricUnlock"> {
  const { guard, records } = ctx;

  return {
    async setPin(pin) {
      const unlockedKeys = ctx.requireUnlockedKeys();
      const account = requireAccount(ctx);
      if (!pin) {
        ctx.pinKeys.delete(account.userId);
        records.removeStoredPin(account.userId);
        ctx.updateAccount({ pinProtectedUserKey: null });
        return;
      }
      const sessionCheck = guard.sessionCheck();
      const pinKey = await protectUserKeyWithPin(unlockedKeys.userKey, pin, account);
      const encryptedPin = await encryptText(pin, unlockedKeys.userKey);
      if (!guard.holds(sessionCheck)) return;
      records.setStoredPin(account.userId, encryptedPin);
      if (ctx.get().settings.pinLockOnRestart) {
        ctx.pinKeys.set(account.userId, pinKey);
        ctx.updateAccount({ pinProtectedUserKey: null });
      } else {
        ctx.pinKeys.delete(account.userId);
        ctx.updateAccount({ pinProtectedUserKey: pinKey });
        // "PIN unlock enabled" must hold after a restart: the key is stored
        // only once the keyring has made the key that protects it.
        await ctx.records.secrets.settled();
      }
    },

    async setBiometricUnlock(enabled) {
      const account = requireAccount(ctx);
      if (!enabled) {
        await removeBiometricSecretOrFail(account.userId);
        if (ctx.get().account?.userId === account.userId) ctx.updateAccount({ biometricUnlock: false });
        else records.patchStored(account.userId, { biometricUnlock: false });
        return;
      }
      const unlockedKeys = ctx.requireUnlockedKeys();
      await storeBiometricSecret(account.userId, unlockedKeys.userKey.toB64());
      // The secret is stored for this account whatever happened meanwhile; its flag belongs to its own record.
      if (ctx.get().account?.userId === account.userId) ctx.updateAccount({ biometricUnlock: true });
      else records.patchStored(account.userId, { biometricUnlock: true });
    },
  };
}
