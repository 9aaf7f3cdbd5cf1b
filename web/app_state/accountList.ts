// The accounts side by side: a completed login becomes the active account,
// locking and logging out, switching, adding a further account and giving that
// up, and the user's activity that the time-out watches. Whatever closes a
// vault wipes its keys and starts the page afresh (pageRenewal.ts), so the
// rest of what the vault held goes with the page's process.
import type { LoginResult } from "../account_flows";
import { apiSyncAnswer } from "../server_api";
import { MAX_ACCOUNTS } from "./accountLimit";
import { instantNow } from "./activityClock";
import type { StoredRecord } from "./accountRecords";
import { removeBiometricSecretOrFail } from "./biometrics";
import { startAfresh } from "./pageRenewal";
import { keyNotRemovedMessage } from "./protection";
import type { SessionCheck } from "./sessionGuard";
import type { StoreContext } from "./storeContext";
import type { AccountRecord, AppFields, SessionActions } from "./types";
import { closedVault, type UnlockRoutine } from "./unlockRoutine";
import { wipeUnlockedKeys } from "../vault_crypto";

type AccountListActions = Pick<
  SessionActions,
  "completeLogin" | "lock" | "timeoutNow" | "logout" | "switchAccount" | "beginAddAccount" | "cancelAddAccount" | "touch"
>;

export function createAccountList(ctx: StoreContext, routine: UnlockRoutine, forgetLogIn: () => void): AccountListActions {
  const { guard, records } = ctx;
  /** Closes the open vault, if any: the store lets go of it and its keys' bytes are overwritten. */
  const closeVault = (patch: Partial<AppFields>) => {
    const unlockedKeys = ctx.get().unlockedKeys;
    ctx.set({ ...closedVault(), ...patch });
    if (unlockedKeys) wipeUnlockedKeys(unlockedKeys);
    ctx.unlockMasterKey?.key.fill(0);
    ctx.unlockMasterKey = null;
  };

  /** A stored record becomes the active account: its secrets are unprotected, then the automatic unlock. */
  const activate = async (stored: StoredRecord, sessionCheck: SessionCheck) => {
    const account = await records.reveal(stored);
    if (!guard.holds(sessionCheck)) return;
    ctx.set({ account });
    await routine.tryAutoUnlock();
    if (guard.holds(sessionCheck)) routine.readAheadWhileLocked();
  };

  return {
    async completeLogin({ account: login, userKey }: LoginResult) {
      const stored = records.find(login.userId);
      const record: AccountRecord = stored ? { ...(await records.reveal(stored)), ...login } : { ...login };
      guard.advance();
      records.save(record, { create: true });
      records.setActiveUserId(record.userId);
      ctx.set({ account: record, accounts: records.summaries(), addingAccount: false });
      // The sync's request leaves now, while the keys are made and before the vault screen is drawn.
      await routine.finishUnlock(userKey, guard.sessionCheck(), undefined, apiSyncAnswer());
    },

    lock() {
      const { account, status } = ctx.get();
      // While a further account is being added there is nothing unlocked to lock.
      if (!account || status === "loggedOut") return;
      guard.advance();
      closeVault({ status: "locked" });
      if (status !== "unlocked") return routine.readAheadWhileLocked();
      void startAfresh(ctx, true).then((renewing) => {
        if (!renewing) routine.readAheadWhileLocked();
      });
    },

    timeoutNow() {
      if (ctx.get().settings.timeoutAction === "logout") ctx.get().logout();
      else ctx.get().lock();
    },

    logout() {
      const account = ctx.get().account;
      guard.advance();
      routine.forgetReadAhead();
      forgetLogIn();
      const pending: Promise<unknown>[] = [];
      if (account?.biometricUnlock) {
        pending.push(
          removeBiometricSecretOrFail(account.userId).catch((error: unknown) => ctx.get().toast(keyNotRemovedMessage(error), "error")),
        );
      }
      if (account) {
        ctx.pinKeys.delete(account.userId);
        ctx.discardedAtLock.delete(account.userId);
        try {
          records.remove(account.userId);
        } catch (error) {
          console.warn("Could not remove the stored account", error);
        }
      }
      const next = Object.values(records.loadAccounts())[0];
      if (!next) {
        records.clearActiveUserId();
        closeVault({ status: "loggedOut", account: null, accounts: [], addingAccount: false });
        void startAfresh(ctx, false, pending);
        return;
      }
      records.setActiveUserId(next.userId);
      closeVault({ status: "locked", account: records.revealKnown(next), accounts: records.summaries(), addingAccount: false });
      // The next account opens in the new page, as at a start.
      const sessionCheck = guard.sessionCheck();
      void startAfresh(ctx, false, pending).then((renewing) => {
        if (!renewing) void activate(next, sessionCheck);
      });
    },

    async switchAccount(userId) {
      const stored = records.find(userId);
      if (!stored) return;
      records.setActiveUserId(userId);
      guard.advance();
      forgetLogIn();
      closeVault({ status: "locked", account: records.revealKnown(stored), accounts: records.summaries(), addingAccount: false });
      const sessionCheck = guard.sessionCheck();
      if (!(await startAfresh(ctx, false))) await activate(stored, sessionCheck);
    },

    beginAddAccount() {
      if (ctx.get().accounts.length >= MAX_ACCOUNTS) {
        ctx.get().toast(`You can have up to ${MAX_ACCOUNTS} accounts`, "error");
        return;
      }
      const unlocked = ctx.get().status === "unlocked";
      guard.advance();
      routine.forgetReadAhead();
      closeVault({ addingAccount: true, status: "loggedOut" });
      if (unlocked) void startAfresh(ctx, true);
    },

    cancelAddAccount() {
      const stored = records.loadActiveAccount();
      guard.advance();
      ctx.set({
        addingAccount: false,
        account: stored ? records.revealKnown(stored) : null,
        status: stored ? "locked" : "loggedOut",
      });
      if (stored) void activate(stored, guard.sessionCheck());
    },

    touch() {
      ctx.set({ lastActivity: instantNow(ctx.now()) });
    },
  };
}
