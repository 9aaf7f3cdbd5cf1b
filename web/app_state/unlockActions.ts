// The unlock roads a person takes at the lock screen: the master password,
// the PIN and biometrics. Each ends in the one unlock routine; the automatic
// unlock is the routine's own.
import { type LoginResult, protectUserKeyWithPin, userKeyFromPassword, userKeyFromPin } from "../account_flows";
import { TwoStepRequiredError } from "../server_api";
import { decryptText } from "../vault_crypto";
import { removeBiometricSecret, retrieveBiometricSecret } from "./biometrics";
import type { StoreContext } from "./storeContext";
import { WeakerKdfRefused } from "./logIn";
import type { AccountRecord, KdfQuestion, SessionActions } from "./types";
import { keyFromB64, keyOpensAccount, requireAccount, type UnlockRoutine } from "./unlockRoutine";

export const BIOMETRICS_GONE_MESSAGE = "Biometric unlock is no longer set up. Use your master password.";

/** An account whose tokens were kept for a run only: its master password, not a PIN, must log it in again. */
function needsFreshLogin(account: Pick<AccountRecord, "tokens" | "serverUrl">): boolean {
  return account.tokens === null && !!account.serverUrl;
}

/** What the password road needs of the login: a stored account logged in afresh. */
export interface Relogin {
  completeLogin(result: LoginResult): Promise<void>;
  renewLogIn(account: AccountRecord, password: string, ask?: KdfQuestion): Promise<LoginResult>;
  forgetLogIn(): void;
}

type UnlockActions = Pick<SessionActions, "unlockWithPassword" | "canUnlockWithPin" | "unlockWithPin" | "unlockWithBiometrics">;

export function createUnlockActions(ctx: StoreContext, routine: UnlockRoutine, login: Relogin): UnlockActions {
  const { guard, records } = ctx;

  /**
   * A fresh login of a stored account; null when it cannot be made now (offline), leaving the cached vault to open.
   * A second step is passed on: the code then completes the login through `logIn`.
   */
  const renewSession = async (account: AccountRecord, password: string, ask?: KdfQuestion): Promise<LoginResult | null> => {
    try {
      const result = await login.renewLogIn(account, password, ask);
      return result.account.userId === account.userId ? result : null;
    } catch (error) {
      if (error instanceof TwoStepRequiredError) throw error;
      // The vault still opens from its stored copy; the user learns why it stays signed out.
      if (error instanceof WeakerKdfRefused) ctx.get().toast(error.message, "error");
      console.warn("Could not log the account in again", error);
      return null;
    }
  };

  return {
    async unlockWithPassword(password, ask) {
      const account = requireAccount(ctx);
      const sessionCheck = guard.sessionCheck();
      const early = routine.takeCachedBody(account);
      const { userKey, localHash, masterKey } = await userKeyFromPassword(account, password);
      try {
        if (!guard.holds(sessionCheck)) return;
        if (localHash !== account.localPasswordHash) ctx.updateAccount({ localPasswordHash: localHash });
        const storedPin = records.storedPin(account.userId);
        if (storedPin && ctx.get().settings.pinLockOnRestart) {
          try {
            const pin = await decryptText(storedPin, userKey);
            ctx.pinKeys.set(account.userId, await protectUserKeyWithPin(userKey, pin, account));
          } catch {
            // PIN unlock then waits for the PIN to be set again.
          }
        }
        if (needsFreshLogin(account)) {
          // Its tokens were kept for the last run only (no keyring): the password
          // logs the account in afresh on its own server, keeping its record.
          // A second step asked for is the lock screen's to answer, unless another account came meanwhile.
          const renewed = await renewSession(account, password, ask).catch((error: unknown) => {
            if (guard.holds(sessionCheck)) throw error;
            login.forgetLogIn();
            return null;
          });
          if (renewed && guard.holds(sessionCheck)) return login.completeLogin(renewed);
        }
        // Kept while this vault is open: its syncs check the server's wrap of the user key under it.
        ctx.unlockMasterKey?.key.fill(0);
        ctx.unlockMasterKey = { userId: account.userId, key: masterKey };
        await routine.finishUnlock(userKey, sessionCheck, early);
      } finally {
        const { status, account: now } = ctx.get();
        const kept = ctx.unlockMasterKey?.key === masterKey && status === "unlocked" && now?.userId === account.userId;
        if (!kept) {
          masterKey.fill(0);
          if (ctx.unlockMasterKey?.key === masterKey) ctx.unlockMasterKey = null;
        }
      }
    },

    canUnlockWithPin() {
      const account = ctx.get().account;
      if (!account || needsFreshLogin(account)) return false;
      return !!account.pinProtectedUserKey || ctx.pinKeys.has(account.userId);
    },

    async unlockWithPin(pin) {
      const account = requireAccount(ctx);
      const sessionCheck = guard.sessionCheck();
      const pinProtectedUserKey = account.pinProtectedUserKey ?? ctx.pinKeys.get(account.userId) ?? null;
      const userKey = await userKeyFromPin({ ...account, pinProtectedUserKey }, pin);
      await routine.finishUnlock(userKey, sessionCheck);
    },

    async unlockWithBiometrics() {
      const account = requireAccount(ctx);
      const sessionCheck = guard.sessionCheck();
      const secret = await retrieveBiometricSecret(account.userId);
      if (!guard.holds(sessionCheck)) return;
      const key = secret === null ? null : keyFromB64(secret);
      if (key === null || !(await keyOpensAccount(key, account))) {
        if (secret !== null) await removeBiometricSecret(account.userId);
        if (guard.holds(sessionCheck)) ctx.updateAccount({ biometricUnlock: false });
        throw new Error(BIOMETRICS_GONE_MESSAGE);
      }
      await routine.finishUnlock(key, sessionCheck);
    },
  };
}
