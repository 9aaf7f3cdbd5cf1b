// What of the store outlives the page, in one place. Keys and decrypted items
// are never stored; the account secrets reach storage only protected.
import type { AccountRecord, AppFields } from "./types";

export const STORAGE_KEYS = {
  settings: "qk.settings",
  accounts: "qk.accounts",
  activeUserId: "qk.activeUserId",
  /** The older single-account record, read once and converted. */
  legacyAccount: "qk.account",
  generatorHistory: "qk.generatorHistory",
} as const;

/** The PIN itself, encrypted under the user key. */
export function storedPinKey(userId: string): string {
  return `qk.encPin.${userId}`;
}

type FieldStorage = { stored: "never"; why: string } | { stored: "key"; key: string; protected?: true } | { stored: "accounts" };

export const APP_STATE_STORAGE: Readonly<Record<keyof AppFields, FieldStorage>> = {
  status: { stored: "never", why: "derived at start from the stored records" },
  account: { stored: "accounts" },
  accounts: { stored: "never", why: "summaries of the stored records" },
  addingAccount: { stored: "never", why: "one login screen's state" },
  ring: { stored: "never", why: "unlocked keys" },
  vault: { stored: "never", why: "decrypted items" },
  vaultLoaded: { stored: "never", why: "follows the vault" },
  syncing: { stored: "never", why: "one running request" },
  syncFailure: { stored: "never", why: "this session's last sync" },
  settings: { stored: "key", key: STORAGE_KEYS.settings },
  generatorHistory: { stored: "key", key: STORAGE_KEYS.generatorHistory, protected: true },
  toasts: { stored: "never", why: "on screen only" },
  lastActivity: { stored: "never", why: "this run's activity" },
};

/**
 * How each field of an account record is stored; "protected" fields go through
 * the host's protection, "sync cache" is kept apart from the record (syncCache.ts).
 */
export const ACCOUNT_FIELD_STORAGE: Readonly<Record<keyof AccountRecord, "plain" | "protected" | "sync cache">> = {
  serverUrl: "plain",
  userId: "plain",
  email: "plain",
  name: "plain",
  kdf: "plain",
  tokens: "protected",
  protectedUserKey: "plain",
  encPrivateKey: "plain",
  localPasswordHash: "plain",
  sync: "sync cache",
  lastSync: "sync cache",
  avatarColor: "plain",
  pinProtectedUserKey: "plain",
  biometricUnlock: "plain",
  autoUnlockKey: "protected",
};

export type SecretField = "tokens" | "autoUnlockKey";

export const SECRET_FIELDS = (Object.keys(ACCOUNT_FIELD_STORAGE) as Array<keyof AccountRecord>).filter(
  (field) => ACCOUNT_FIELD_STORAGE[field] === "protected",
) as SecretField[];
