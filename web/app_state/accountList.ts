// The accounts side by side: a completed login becomes the active account,
// locking and logging out, switching, adding a further account and giving that
// up, and the user's activity that the time-out watches.
import type { LoginResult } from "../account_flows";
import { MAX_ACCOUNTS } from "./accountLimit";
import { instantNow } from "./activityClock";
import type { StoredRecord } from "./accountRecords";
import { removeBiometricSecretOrFail } from "./biometrics";
import { keyNotRemovedMessage } from "./protection";
import type { Ticket } from "./sessionGuard";
import type { StoreContext } from "./storeContext";
import type { AccountRecord, SessionActions } from "./types";
import { closedVault, type UnlockRoutine } from "./unlockRoutine";

type AccountListActions = Pick<
  SessionActions,
  "completeLogin" | "lock" | "timeoutNow" | "logout" | "switchAccount" | "beginAddAccount" | "cancelAddAccount" | "touch"
>;

export function createAccountList(ctx: StoreContext, routine: UnlockRoutine, forgetLogIn: () => void): AccountListActions {
  const { guard, records } = ctx;
  const lockedState = () => ({ ...closedVault(), addingAccount: false });

  /** A stored record becomes the active account: its secrets are unprotected, then the automatic unlock. */
  const activate = async (stored: StoredRecord, ticket: Ticket) => {
    const account = await records.reveal(stored);
    if (!guard.holds(ticket)) return;
    ctx.set({ account });
    await routine.tryAutoUnlock();
    if (guard.holds(ticket)) routine.readAheadWhileLocked();
  };

  return {
    async completeLogin({ account: login, userKey }: LoginResult) {
      const stored = records.find(login.userId);
      const record: AccountRecord = stored ? { ...(await records.reveal(stored)), ...login } : { ...login };
      guard.advance();
      records.save(record, { create: true });
      records.setActiveUserId(record.userId);
      ctx.set({ account: record, accounts: records.summaries(), addingAccount: false });
      await routine.finishUnlock(userKey, guard.ticket());
    },

    lock() {
      const { account, status } = ctx.get();
      // While a further account is being added there is nothing unlocked to lock.
      if (!account || status === "loggedOut") return;
      guard.advance();
      ctx.set({ status: "locked", ...closedVault() });
      routine.readAheadWhileLocked();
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
      if (account?.biometricUnlock) {
        removeBiometricSecretOrFail(account.userId).catch((error: unknown) => ctx.get().toast(keyNotRemovedMessage(error), "error"));
      }
      if (account) {
        ctx.pinKeys.delete(account.userId);
        try {
          records.remove(account.userId);
        } catch (error) {
          console.warn("Could not remove the stored account", error);
        }
      }
      const next = Object.values(records.loadAccounts())[0];
      if (!next) {
        records.clearActiveUserId();
        ctx.set({ status: "loggedOut", account: null, accounts: [], ...lockedState() });
        return;
      }
      records.setActiveUserId(next.userId);
      ctx.set({ status: "locked", account: records.revealKnown(next), accounts: records.summaries(), ...lockedState() });
      void activate(next, guard.ticket());
    },

    async switchAccount(userId) {
      const stored = records.find(userId);
      if (!stored) return;
      records.setActiveUserId(userId);
      guard.advance();
      forgetLogIn();
      ctx.set({ status: "locked", account: records.revealKnown(stored), accounts: records.summaries(), ...lockedState() });
      await activate(stored, guard.ticket());
    },

    beginAddAccount() {
      if (ctx.get().accounts.length >= MAX_ACCOUNTS) {
        ctx.get().toast(`You can have up to ${MAX_ACCOUNTS} accounts`, "error");
        return;
      }
      guard.advance();
      routine.forgetReadAhead();
      ctx.set({ addingAccount: true, status: "loggedOut", ...closedVault() });
    },

    cancelAddAccount() {
      const stored = records.loadActiveAccount();
      guard.advance();
      ctx.set({
        addingAccount: false,
        account: stored ? records.revealKnown(stored) : null,
        status: stored ? "locked" : "loggedOut",
      });
      if (stored) void activate(stored, guard.ticket());
    },

    touch() {
      ctx.set({ lastActivity: instantNow(ctx.now()) });
    },
  };
}
