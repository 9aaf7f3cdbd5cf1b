// The account lifecycle, assembled from its concerns: the login
// (logIn.ts), the one unlock routine and the automatic unlock
// (unlockRoutine.ts), the unlock roads of the lock screen (unlockActions.ts),
// PIN and biometric set-up (unlockSetUp.ts) and the accounts side by side
// (accountList.ts).
import type { TokenStore } from "../server_api";
import { normalizeEmail } from "../vault_crypto";
import { createAccountList } from "./accountList";
import { createLogInActions } from "./logIn";
import { takeOver } from "./pageRenewal";
import { autoUnlockAtStart } from "./startUp";
import type { StoreContext } from "./storeContext";
import { createTokenStore } from "./tokenStore";
import type { SessionActions } from "./types";
import { createUnlockActions } from "./unlockActions";
import { createUnlockRoutine } from "./unlockRoutine";
import { createUnlockSetUp } from "./unlockSetUp";

export interface SessionSlice {
  actions: SessionActions;
  /** The start step: protected values into order, then the automatic unlock. Never fails. */
  autoUnlockAtStart(): Promise<void>;
  tokenStore: TokenStore;
}

export function createSessionSlice(ctx: StoreContext): SessionSlice {
  const routine = createUnlockRoutine(ctx);
  // The login ends in the account list's completion, which the password road also takes.
  const storedKdf = (email: string, server: string) =>
    Object.values(ctx.records.loadAccounts()).find((record) => normalizeEmail(record.email) === email && record.serverUrl === server)
      ?.kdf ?? null;
  const { renewLogIn, ...logIn } = createLogInActions((result) => accounts.completeLogin(result), storedKdf);
  const accounts = createAccountList(ctx, routine, logIn.forgetLogIn);
  const unlocks = createUnlockActions(ctx, routine, { completeLogin: accounts.completeLogin, renewLogIn, forgetLogIn: logIn.forgetLogIn });

  return {
    actions: { ...logIn, ...accounts, ...unlocks, ...createUnlockSetUp(ctx) },
    tokenStore: createTokenStore(ctx),
    autoUnlockAtStart: async () => {
      // After a lock the page before this one handed over what must last; a locked account stays locked.
      const handover = await ctx.renewal.take();
      if (handover) takeOver(ctx, handover);
      await autoUnlockAtStart(ctx, handover?.stayLocked ? async () => {} : routine.tryAutoUnlock);
      routine.readAheadWhileLocked();
    },
  };
}
