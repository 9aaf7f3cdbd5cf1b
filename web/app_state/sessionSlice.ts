// The account lifecycle: login, the one unlock routine, unlock by password,
// PIN, biometrics and automatically under "Never", lock, log out, and several
// accounts side by side.
import { type TokenStore, TwoStepRequiredError } from "../server_api";
import { decryptBytes, decryptText, emptyVault, encryptText, SymmetricKey } from "../vault_crypto";
import { buildUnlockedKeys, type LoginResult, protectUserKeyWithPin, userKeyFromPassword, userKeyFromPin } from "../account_flows";
import { openSyncBody } from "../vault_sync";
import { MAX_ACCOUNTS } from "./accountLimit";
import { createLogInActions } from "./logIn";
import type { StoredRecord } from "./accountRecords";
import { removeBiometricSecret, removeBiometricSecretOrFail, retrieveBiometricSecret, storeBiometricSecret } from "./biometrics";
import { TIMEOUT_NEVER } from "./settings";
import type { Ticket } from "./sessionGuard";
import { autoUnlockAtStart } from "./startUp";
import type { StoreContext } from "./storeContext";
import { createTokenStore } from "./tokenStore";
import type { AccountRecord, SessionActions } from "./types";

export const BIOMETRICS_GONE_MESSAGE = "Biometric unlock is no longer set up. Use your master password.";

export interface SessionSlice {
  actions: SessionActions;
  /** The start step: protected values into order, then the automatic unlock. Never fails. */
  autoUnlockAtStart(): Promise<void>;
  tokenStore: TokenStore;
}

/**
 * A key from the biometric store or the automatic-unlock record must open the
 * account's private key (a valid MAC) before any vault is shown with it. An
 * account without a private key has nothing to check against.
 */
async function keyOpensAccount(key: SymmetricKey, account: AccountRecord): Promise<boolean> {
  const privateKey = account.sync?.head.profile?.privateKey || account.encPrivateKey;
  if (!privateKey) return true;
  try {
    await decryptBytes(privateKey, key);
    return true;
  } catch {
    return false;
  }
}

/** An account whose tokens were kept for a run only: its master password, not a PIN, must log it in again. */
export function needsFreshLogin(account: Pick<AccountRecord, "tokens" | "serverUrl">): boolean {
  return account.tokens === null && !!account.serverUrl;
}

interface CachedBodyRead {
  sync: AccountRecord["sync"];
  body: Promise<Uint8Array | undefined>;
}

function keyFromB64(text: string): SymmetricKey | null {
  try {
    return SymmetricKey.fromB64(text);
  } catch {
    return null;
  }
}

export function createSessionSlice(ctx: StoreContext): SessionSlice {
  const { guard, records } = ctx;

  const requireAccount = (): AccountRecord => {
    const account = ctx.get().account;
    if (!account) throw new Error("Not logged in");
    return account;
  };

  /** The cached copy's bytes, read ahead of the key, for the copy the account holds now. */
  const readCachedBody = (account: AccountRecord): CachedBodyRead => ({
    sync: account.sync,
    body: account.sync ? ctx.cache.readBody(account.userId) : Promise.resolve(undefined),
  });

  // The bytes of a large cached copy take a while to read, so they are read
  // while the lock screen waits; the unlock that follows takes them.
  let readAhead: CachedBodyRead | null = null;
  const readAheadWhileLocked = () => {
    const { account, status } = ctx.get();
    readAhead = account?.sync && status === "locked" ? readCachedBody(account) : null;
  };
  const takeCachedBody = (account: AccountRecord): CachedBodyRead => {
    const early = readAhead;
    readAhead = null;
    return early && early.sync === account.sync ? early : readCachedBody(account);
  };

  // A sync still under way began before this unlock, for the session before it: the
  // unlock's own starts after it. Its failure is the store's to show (`syncFailure`).
  const syncAfterUnlock = () => {
    void ctx
      .get()
      .syncAfterChange()
      .catch(() => {});
  };

  /**
   * Keys and vault together in one change, so no reader sees "unlocked" without
   * keys. The cached copy goes the sync's road: its bytes from the cache, the
   * changes since from memory. One that is not a vault (an older version
   * stored any answer) opens as none, until the next sync.
   */
  const decryptAccount = async (userKey: SymmetricKey, account: AccountRecord, early?: CachedBodyRead) => {
    // Read while the key was derived, unless a sync has replaced the copy since.
    const body = await (early && early.sync === account.sync ? early : takeCachedBody(account)).body;
    // No copy read: the vault is not loaded until a sync brings it, and the screen must not call it empty.
    const noVault = async () => ({
      ring: await buildUnlockedKeys(userKey, account.sync?.head, account.encPrivateKey),
      vault: emptyVault(),
      vaultLoaded: false,
    });
    if (!body || !account.sync) return noVault();
    try {
      const opened = await openSyncBody(body, account.sync.changes, (head) => buildUnlockedKeys(userKey, head, account.encPrivateKey));
      return { ring: opened.keys, vault: opened.vault, vaultLoaded: true };
    } catch (error) {
      console.warn("The cached vault could not be read; it is fetched again", error);
      return noVault();
    }
  };

  const finishUnlock = async (userKey: SymmetricKey, ticket: Ticket, early?: CachedBodyRead) => {
    const opened = await decryptAccount(userKey, requireAccount(), early);
    if (!guard.holds(ticket)) return;
    guard.advance();
    ctx.set({ status: "unlocked", ...opened, syncFailure: null, lastActivity: ctx.now() });
    if (ctx.get().settings.vaultTimeout === TIMEOUT_NEVER) {
      try {
        ctx.updateAccount({ autoUnlockKey: userKey.toB64() });
      } catch (error) {
        console.warn("Could not store the automatic-unlock key", error);
      }
    }
    syncAfterUnlock();
  };

  const tryAutoUnlock = async () => {
    const { account, settings, status } = ctx.get();
    if (!account || status !== "locked") return;
    if (settings.vaultTimeout !== TIMEOUT_NEVER || !account.autoUnlockKey) return;
    const ticket = guard.ticket();
    try {
      const key = keyFromB64(account.autoUnlockKey);
      if (!key || !(await keyOpensAccount(key, account))) {
        console.warn("Auto-unlock failed: the stored key does not open this account");
        if (guard.holds(ticket)) ctx.updateAccount({ autoUnlockKey: null });
        return;
      }
      const opened = await decryptAccount(key, account);
      if (!guard.holds(ticket)) return;
      guard.advance();
      ctx.set({ status: "unlocked", ...opened, syncFailure: null });
      syncAfterUnlock();
    } catch (error) {
      console.warn("Auto-unlock failed", error);
    }
  };

  /** A stored record becomes the active account: its secrets are unprotected, then the automatic unlock. */
  const activate = async (stored: StoredRecord, ticket: Ticket) => {
    const account = await records.reveal(stored);
    if (!guard.holds(ticket)) return;
    ctx.set({ account });
    await tryAutoUnlock();
    if (guard.holds(ticket)) readAheadWhileLocked();
  };

  /** Keys, vault and what was known of its syncs go together whenever the vault closes. */
  const closedVault = () => ({ ring: null, vault: emptyVault(), vaultLoaded: false, syncFailure: null });
  const lockedState = () => ({ ...closedVault(), addingAccount: false });

  const completeLogin: SessionActions["completeLogin"] = async ({ account: login, userKey }) => {
    const stored = records.find(login.userId);
    const record: AccountRecord = stored ? { ...(await records.reveal(stored)), ...login } : { ...login };
    guard.advance();
    records.save(record, { create: true });
    records.setActiveUserId(record.userId);
    ctx.set({ account: record, accounts: records.summaries(), addingAccount: false });
    await finishUnlock(userKey, guard.ticket());
  };

  const { renewLogIn, ...logInActions } = createLogInActions(completeLogin);

  /**
   * A fresh login of a stored account; null when it cannot be made now (offline), leaving the cached vault to open.
   * A second step is passed on: the code then completes the login through `logIn`.
   */
  const renewSession = async (account: AccountRecord, password: string): Promise<LoginResult | null> => {
    try {
      const result = await renewLogIn(account, password);
      return result.account.userId === account.userId ? result : null;
    } catch (error) {
      if (error instanceof TwoStepRequiredError) throw error;
      console.warn("Could not log the account in again", error);
      return null;
    }
  };

  const actions: SessionActions = {
    ...logInActions,
    completeLogin,

    async unlockWithPassword(password) {
      const account = requireAccount();
      const ticket = guard.ticket();
      const early = takeCachedBody(account);
      const { userKey, localHash } = await userKeyFromPassword(account, password);
      if (!guard.holds(ticket)) return;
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
        const renewed = await renewSession(account, password).catch((error: unknown) => {
          if (guard.holds(ticket)) throw error;
          logInActions.forgetLogIn();
          return null;
        });
        if (renewed && guard.holds(ticket)) return completeLogin(renewed);
      }
      await finishUnlock(userKey, ticket, early);
    },

    canUnlockWithPin() {
      const account = ctx.get().account;
      if (!account || needsFreshLogin(account)) return false;
      return !!account.pinProtectedUserKey || ctx.pinKeys.has(account.userId);
    },

    async unlockWithPin(pin) {
      const account = requireAccount();
      const ticket = guard.ticket();
      const pinProtectedUserKey = account.pinProtectedUserKey ?? ctx.pinKeys.get(account.userId) ?? null;
      const userKey = await userKeyFromPin({ ...account, pinProtectedUserKey }, pin);
      await finishUnlock(userKey, ticket);
    },

    async setPin(pin) {
      const ring = ctx.requireUnlockedKeys();
      const account = requireAccount();
      if (!pin) {
        ctx.pinKeys.delete(account.userId);
        records.removeStoredPin(account.userId);
        ctx.updateAccount({ pinProtectedUserKey: null });
        return;
      }
      const ticket = guard.ticket();
      const pinKey = await protectUserKeyWithPin(ring.userKey, pin, account);
      const encryptedPin = await encryptText(pin, ring.userKey);
      if (!guard.holds(ticket)) return;
      records.setStoredPin(account.userId, encryptedPin);
      if (ctx.get().settings.pinLockOnRestart) {
        ctx.pinKeys.set(account.userId, pinKey);
        ctx.updateAccount({ pinProtectedUserKey: null });
      } else {
        ctx.pinKeys.delete(account.userId);
        ctx.updateAccount({ pinProtectedUserKey: pinKey });
      }
    },

    async setBiometricUnlock(enabled) {
      const account = requireAccount();
      if (!enabled) {
        await removeBiometricSecretOrFail(account.userId);
        if (ctx.get().account?.userId === account.userId) ctx.updateAccount({ biometricUnlock: false });
        else records.patchStored(account.userId, { biometricUnlock: false });
        return;
      }
      const ring = ctx.requireUnlockedKeys();
      await storeBiometricSecret(account.userId, ring.userKey.toB64());
      // The secret is stored for this account whatever happened meanwhile; its flag belongs to its own record.
      if (ctx.get().account?.userId === account.userId) ctx.updateAccount({ biometricUnlock: true });
      else records.patchStored(account.userId, { biometricUnlock: true });
    },

    async unlockWithBiometrics() {
      const account = requireAccount();
      const ticket = guard.ticket();
      const secret = await retrieveBiometricSecret(account.userId);
      if (!guard.holds(ticket)) return;
      const key = secret === null ? null : keyFromB64(secret);
      if (key === null || !(await keyOpensAccount(key, account))) {
        if (secret !== null) await removeBiometricSecret(account.userId);
        if (guard.holds(ticket)) ctx.updateAccount({ biometricUnlock: false });
        throw new Error(BIOMETRICS_GONE_MESSAGE);
      }
      await finishUnlock(key, ticket);
    },

    lock() {
      const { account, status } = ctx.get();
      // While a further account is being added there is nothing unlocked to lock.
      if (!account || status === "loggedOut") return;
      guard.advance();
      ctx.set({ status: "locked", ...closedVault() });
      readAheadWhileLocked();
    },

    timeoutNow() {
      if (ctx.get().settings.timeoutAction === "logout") ctx.get().logout();
      else ctx.get().lock();
    },

    logout() {
      const account = ctx.get().account;
      guard.advance();
      readAhead = null;
      logInActions.forgetLogIn();
      if (account?.biometricUnlock) void removeBiometricSecret(account.userId);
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
      logInActions.forgetLogIn();
      ctx.set({ status: "locked", account: records.revealKnown(stored), accounts: records.summaries(), ...lockedState() });
      await activate(stored, guard.ticket());
    },

    beginAddAccount() {
      if (ctx.get().accounts.length >= MAX_ACCOUNTS) {
        ctx.get().toast(`You can have up to ${MAX_ACCOUNTS} accounts`, "error");
        return;
      }
      guard.advance();
      readAhead = null;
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
      ctx.set({ lastActivity: ctx.now() });
    },
  };

  return {
    actions,
    tokenStore: createTokenStore(ctx),
    autoUnlockAtStart: async () => {
      await autoUnlockAtStart(ctx, tryAutoUnlock);
      readAheadWhileLocked();
    },
  };
}
