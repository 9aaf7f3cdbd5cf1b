// The one routine every unlock ends in, and the automatic unlock under the
// time-out "Never": keys and the vault from the cached copy, set together in
// one change, then a sync. The cached copy's bytes are read while the lock
// screen waits, so a large vault opens as soon as the key is known.
import type { UnreadBody } from "../server_api";
import { decryptBytes, emptyVault, SymmetricKey } from "../vault_crypto";
import { openSyncBody, warmSyncWorkers } from "../vault_sync";
import { instantNow } from "./activityClock";
import { checkedKeyOpening } from "./organizationTrust";
import type { SessionCheck } from "./sessionGuard";
import { TIMEOUT_NEVER } from "./settings";
import type { StoreContext } from "./storeContext";
import { syncedAfterChange } from "./syncAfterChange";
import type { AccountRecord } from "./types";

export interface CachedBodyRead {
  sync: AccountRecord["sync"];
  body: Promise<Uint8Array | undefined>;
}

export interface UnlockRoutine {
  /** The active account unlocked with its user key, unless the session changed since `sessionCheck`. */
  /** `syncAhead`: the sync's answer asked for already, which the sync after the unlock takes. */
  finishUnlock(userKey: SymmetricKey, sessionCheck: SessionCheck, early?: CachedBodyRead, syncAhead?: Promise<UnreadBody>): Promise<void>;
  /** Unlocks the active account from its automatic-unlock key under "Never"; never fails. */
  tryAutoUnlock(): Promise<void>;
  /** The bytes of the account's cached copy, taken from the read made while locked when it is still the account's. */
  takeCachedBody(account: AccountRecord): CachedBodyRead;
  /** Starts reading the cached copy's bytes for the unlock to come, when the account is locked. */
  readAheadWhileLocked(): void;
  forgetReadAhead(): void;
}

export const DISCARDED_AT_LOCK_MESSAGE = "Unsaved changes were discarded when the vault locked.";

/** Keys, vault and what was known of its syncs go together whenever the vault closes. */
export const closedVault = () => ({ unlockedKeys: null, vault: emptyVault(), vaultLoaded: false, syncFailure: null });

export function requireAccount(ctx: Pick<StoreContext, "get">): AccountRecord {
  const account = ctx.get().account;
  if (!account) throw new Error("Not logged in");
  return account;
}

export function keyFromB64(text: string): SymmetricKey | null {
  try {
    return SymmetricKey.fromB64(text);
  } catch {
    return null;
  }
}

/**
 * A key from the biometric store or the automatic-unlock record must open the
 * account's private key (a valid MAC) before any vault is shown with it. An
 * account without a private key has nothing to check against.
 */
export async function keyOpensAccount(key: SymmetricKey, account: AccountRecord): Promise<boolean> {
  const privateKey = account.sync?.head.profile?.privateKey || account.encPrivateKey;
  if (!privateKey) return true;
  try {
    await decryptBytes(privateKey, key);
    return true;
  } catch {
    return false;
  }
}

export function createUnlockRoutine(ctx: StoreContext): UnlockRoutine {
  const { guard } = ctx;

  /** The cached copy's bytes, read ahead of the key, for the copy the account holds now. */
  const readCachedBody = (account: AccountRecord): CachedBodyRead => ({
    sync: account.sync,
    body: account.sync ? ctx.cache.readBody(account.userId) : Promise.resolve(undefined),
  });

  // The bytes of a large cached copy take a while to read, so they are read
  // while the lock screen waits; the unlock that follows takes them. The read
  // keeps the page's thread busy (86 MB at 50,000 items take most of a second
  // to come out of the database), so it begins once the lock screen is painted,
  // or at the unlock if that comes first (a hidden page paints nothing).
  let readAhead: CachedBodyRead | null = null;
  const readAfterPaint = (account: AccountRecord): CachedBodyRead => {
    let body: Promise<Uint8Array | undefined> | null = null;
    const read: CachedBodyRead = {
      sync: account.sync,
      get body() {
        return (body ??= readCachedBody(account).body);
      },
    };
    afterNextPaint(() => {
      if (readAhead !== read) return;
      void read.body;
      warmSyncWorkers();
    });
    return read;
  };
  const takeCachedBody = (account: AccountRecord): CachedBodyRead => {
    const early = readAhead;
    readAhead = null;
    return early && early.sync === account.sync ? early : readCachedBody(account);
  };

  // A form's changes that went with the account's last lock are told at its unlock.
  const tellDiscarded = () => {
    const userId = ctx.get().account?.userId;
    if (userId && ctx.discardedAtLock.delete(userId)) ctx.get().toast(DISCARDED_AT_LOCK_MESSAGE, "error");
  };

  // A sync still under way began before this unlock, for the session before it: the
  // unlock's own starts after it; its failure stays in the store for the vault list to show.
  const syncAfterUnlock = () => void syncedAfterChange(ctx.get, { quiet: true });

  /**
   * Keys and vault together in one change, so no reader sees "unlocked" without
   * keys. The cached copy goes the sync's road: its bytes from the cache, the
   * changes since from memory. One that is not a vault (an older version
   * stored any answer) opens as none, until the next sync.
   */
  const decryptAccount = async (userKey: SymmetricKey, account: AccountRecord, early?: CachedBodyRead) => {
    // Read while the key was derived, unless a sync has replaced the copy since.
    const body = await (early && early.sync === account.sync ? early : takeCachedBody(account)).body;
    // What its keys' check found is recorded and told once they are in the store.
    const keys = checkedKeyOpening(ctx);
    const settle = keys.settle;
    // No copy read: the vault is not loaded until a sync brings it, and the screen must not call it empty.
    const noVault = async () => ({
      unlockedKeys: await keys.open(userKey, account.sync?.head, account.encPrivateKey),
      vault: emptyVault(),
      vaultLoaded: false,
      settle,
    });
    if (!body || !account.sync) return noVault();
    try {
      const opened = await openSyncBody(body, account.sync.changes, (head) => keys.open(userKey, head, account.encPrivateKey));
      return { unlockedKeys: opened.keys, vault: opened.vault, vaultLoaded: true, settle };
    } catch (error) {
      console.warn("The cached vault could not be read; it is fetched again", error);
      return noVault();
    }
  };

  return {
    async finishUnlock(userKey, sessionCheck, early, syncAhead) {
      // Taken by the sync after this unlock, and released by an unlock that does not finish.
      const dropAhead = () =>
        void syncAhead?.then(
          (answer) => answer.discard(),
          () => {},
        );
      syncAhead?.catch(() => {});
      let decrypted: Awaited<ReturnType<typeof decryptAccount>>;
      try {
        decrypted = await decryptAccount(userKey, requireAccount(ctx), early);
      } catch (error) {
        dropAhead();
        throw error;
      }
      const { settle, ...opened } = decrypted;
      if (!guard.holds(sessionCheck)) return dropAhead();
      guard.advance();
      if (syncAhead) ctx.syncAhead = { sessionCheck: guard.sessionCheck(), answer: syncAhead };
      ctx.set({ status: "unlocked", ...opened, syncFailure: null, lastActivity: instantNow(ctx.now()) });
      settle();
      tellDiscarded();
      if (ctx.get().settings.vaultTimeout === TIMEOUT_NEVER) {
        try {
          ctx.updateAccount({ autoUnlockKey: userKey.toB64() });
        } catch (error) {
          console.warn("Could not store the automatic-unlock key", error);
        }
      }
      syncAfterUnlock();
    },

    async tryAutoUnlock() {
      const { account, settings, status } = ctx.get();
      if (!account || status !== "locked") return;
      if (settings.vaultTimeout !== TIMEOUT_NEVER || !account.autoUnlockKey) return;
      const sessionCheck = guard.sessionCheck();
      try {
        const key = keyFromB64(account.autoUnlockKey);
        if (!key || !(await keyOpensAccount(key, account))) {
          console.warn("Auto-unlock failed: the stored key does not open this account");
          if (guard.holds(sessionCheck)) ctx.updateAccount({ autoUnlockKey: null });
          return;
        }
        const { settle, ...opened } = await decryptAccount(key, account);
        if (!guard.holds(sessionCheck)) return;
        guard.advance();
        ctx.set({ status: "unlocked", ...opened, syncFailure: null });
        settle();
        tellDiscarded();
        syncAfterUnlock();
      } catch (error) {
        console.warn("Auto-unlock failed", error);
      }
    },

    takeCachedBody,

    readAheadWhileLocked() {
      const { account, status } = ctx.get();
      readAhead = account?.sync && status === "locked" ? readAfterPaint(account) : null;
    },

    forgetReadAhead() {
      readAhead = null;
    },
  };
}

/** Runs `then` once the page has painted its next frame; where nothing paints (Node, a test), in a task. */
function afterNextPaint(then: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => setTimeout(then, 0));
  else setTimeout(then, 0);
}
