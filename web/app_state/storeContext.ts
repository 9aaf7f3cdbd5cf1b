// What the slices of the store share: the store record, the persistence
// operations and the session guard.
import type { SyncData, UnreadBody } from "../server_api";
import { type SyncCacheQueue, type SyncCacheWrite, type SyncChange, wholeSync } from "../vault_sync";
import type { DecryptedVault, UnlockedKeys } from "../vault_crypto";
import type { AccountRecords } from "./accountRecords";
import type { PageRenewal } from "./pageHandover";
import type { PersistedState } from "./persistedState";
import type { SessionGuard, SessionCheck } from "./sessionGuard";
import type { KeyValueStorage } from "./storage";
import type { AccountRecord, AppFields, AppState } from "./types";

/** An edit's change to the decrypted vault, as a function of the vault it applies to. */
export type VaultPatch = (vault: DecryptedVault) => Partial<DecryptedVault>;

/** One edit: its changes to the cached copy and to the decrypted vault. */
export interface VaultEdit {
  cached: readonly SyncChange[];
  vault: VaultPatch;
}

/** The edits made since `keepEdits`; `take` hands them over once and stops keeping. */
export interface KeptEdits {
  take(): VaultEdit[];
}

export interface StoreContext {
  get(): AppState;
  set(partial: Partial<AppFields>): void;
  storage: KeyValueStorage;
  records: AccountRecords;
  /** The cached syncs of the accounts, written in turn. */
  cache: SyncCacheQueue;
  /** The store's fields kept under keys of their own (the persistence table). */
  persisted: PersistedState;
  guard: SessionGuard;
  /** PIN-protected user keys that live only in memory, by user id. */
  pinKeys: Map<string, string>;
  /**
   * The master key of an unlock by master password, while that vault is open:
   * a sync's wrap of the user key is taken only when it opens under it.
   * Overwritten when the vault closes.
   */
  unlockMasterKey: { userId: string; key: Uint8Array } | null;
  /** The accounts whose unsaved changes were dropped at their lock, until their next unlock says so. */
  discardedAtLock: Set<string>;
  /** A log-in's sync answer, asked for before its vault is up: the next sync of that session takes it. */
  syncAhead: { sessionCheck: SessionCheck; answer: Promise<UnreadBody> } | null;
  /** Starts the page afresh in a new process, after a lock or a log-out. */
  renewal: PageRenewal;
  now(): number;
  /** The one pending clipboard clearing of the page. */
  clipboardClearing: ReturnType<typeof setTimeout> | null;
  updateAccount(patch: Partial<AccountRecord>): void;
  /**
   * A new cached copy from the server: its bytes go to the cache with the
   * sync's time, its part without items stays in memory. The record's
   * `lastSync` is that time, and only the cache stores it, with the copy.
   */
  replaceCachedSync(
    copy: NonNullable<SyncCacheWrite["copy"]> & { syncedAt: string },
    patch?: Partial<AccountRecord>,
    changes?: readonly SyncChange[],
  ): void;
  /** Records changed since the cached copy's bytes; without a cached copy nothing is changed. */
  changeCachedSync(changes: readonly SyncChange[]): void;
  /** An edit the server has taken, applied to both copies in one step. */
  patchVault(edit: VaultEdit): void;
  /** Keeps the edits made from now on: a sync's answer may be older than they are. */
  keepEdits(): KeptEdits;
  /** The bytes of the active account's cached copy, read back from the cache. */
  cachedSyncBody(): Promise<Uint8Array | undefined>;
  /** The active account's whole cached copy, parsed: for the rare readers of the encrypted items. */
  wholeCachedSync(): Promise<SyncData | undefined>;
  requireUnlockedKeys(): UnlockedKeys;
}

const SUMMARY_FIELDS = ["name", "email", "avatarColor"] as const;

export function persistenceOperations(
  ctx: Pick<StoreContext, "get" | "set" | "records" | "cache">,
): Pick<
  StoreContext,
  | "updateAccount"
  | "replaceCachedSync"
  | "changeCachedSync"
  | "patchVault"
  | "keepEdits"
  | "cachedSyncBody"
  | "wholeCachedSync"
  | "requireUnlockedKeys"
> {
  const updateAccount = (patch: Partial<AccountRecord>) => {
    const account = ctx.get().account;
    if (!account) return;
    const record = { ...account, ...patch };
    ctx.records.save(record, { cleared: ctx.records.clearedIn(patch) });
    const summaries = SUMMARY_FIELDS.some((field) => field in patch);
    ctx.set(summaries ? { account: record, accounts: ctx.records.summaries() } : { account: record });
  };
  const cachedSyncBody = async () => {
    const account = ctx.get().account;
    return account?.sync ? ctx.cache.readBody(account.userId) : undefined;
  };
  const changeCachedSync = (changes: readonly SyncChange[]) => {
    const account = ctx.get().account;
    if (!account?.sync || changes.length === 0) return;
    const sync = { head: account.sync.head, changes: [...account.sync.changes, ...changes] };
    updateAccount({ sync });
    ctx.cache.storeChanges(account.userId, sync.changes);
  };
  const keeping = new Set<VaultEdit[]>();
  return {
    updateAccount,
    replaceCachedSync(copy, patch = {}, changes = []) {
      const account = ctx.get().account;
      if (!account) return;
      updateAccount({ ...patch, lastSync: copy.syncedAt, sync: { head: copy.head, changes: [...changes] } });
      ctx.cache.storeCopy(account.userId, copy, changes);
    },
    changeCachedSync,
    patchVault(edit) {
      changeCachedSync(edit.cached);
      const current = ctx.get().vault;
      ctx.set({ vault: { ...current, ...edit.vault(current) } });
      for (const edits of keeping) edits.push(edit);
    },
    keepEdits() {
      const edits: VaultEdit[] = [];
      keeping.add(edits);
      return {
        take() {
          keeping.delete(edits);
          return edits;
        },
      };
    },
    cachedSyncBody,
    async wholeCachedSync() {
      const account = ctx.get().account;
      const body = await cachedSyncBody();
      // The changes of this moment: an edit made while the bytes were read counts.
      const sync = ctx.get().account?.sync;
      if (!body || !sync || ctx.get().account?.userId !== account?.userId) return undefined;
      try {
        return wholeSync(body, sync);
      } catch {
        return undefined;
      }
    },
    requireUnlockedKeys() {
      const unlockedKeys = ctx.get().unlockedKeys;
      if (!unlockedKeys) throw new Error("Vault is locked");
      return unlockedKeys;
    },
  };
}
