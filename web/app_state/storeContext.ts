// What the slices of the store share: the store record, the persistence
// operations and the session guard.
import type { SyncData } from "../server_api";
import type { UnlockedKeys } from "../vault_crypto";
import type { AccountRecords } from "./accountRecords";
import type { GeneratorHistoryStorage } from "./generatorHistoryStorage";
import type { SessionGuard } from "./sessionGuard";
import type { KeyValueStorage } from "./storage";
import type { AccountRecord, AppFields, AppState } from "./types";

export interface StoreContext {
  get(): AppState;
  set(partial: Partial<AppFields>): void;
  storage: KeyValueStorage;
  records: AccountRecords;
  history: GeneratorHistoryStorage;
  guard: SessionGuard;
  /** PIN-protected user keys that live only in memory, by user id. */
  pinKeys: Map<string, string>;
  now(): number;
  /** The one pending clipboard clearing of the page. */
  clipboardClearing: ReturnType<typeof setTimeout> | null;
  updateAccount(patch: Partial<AccountRecord>): void;
  mutateCachedSync(change: (sync: SyncData) => void): void;
  requireUnlockedKeys(): UnlockedKeys;
}

const SUMMARY_FIELDS = ["name", "email", "avatarColor"] as const;

export function persistenceOperations(
  ctx: Pick<StoreContext, "get" | "set" | "records">,
): Pick<StoreContext, "updateAccount" | "mutateCachedSync" | "requireUnlockedKeys"> {
  const updateAccount = (patch: Partial<AccountRecord>) => {
    const account = ctx.get().account;
    if (!account) return;
    const record = { ...account, ...patch };
    ctx.records.save(record, { cleared: clearedSecrets(patch) });
    const summaries = SUMMARY_FIELDS.some((field) => field in patch);
    ctx.set(summaries ? { account: record, accounts: ctx.records.summaries() } : { account: record });
  };
  return {
    updateAccount,
    mutateCachedSync(change) {
      const sync = ctx.get().account?.sync;
      if (!sync) return;
      const copy = structuredClone(sync);
      change(copy);
      updateAccount({ sync: copy });
    },
    requireUnlockedKeys() {
      const ring = ctx.get().ring;
      if (!ring) throw new Error("Vault is locked");
      return ring;
    },
  };
}

/** Secret fields a patch sets to nothing: their stored values go too. */
export function clearedSecrets(patch: Partial<AccountRecord>): Array<"tokens" | "autoUnlockKey"> {
  return (["tokens", "autoUnlockKey"] as const).filter((field) => field in patch && patch[field] == null);
}
