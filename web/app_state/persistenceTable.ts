// What of the store outlives the page, in one place: a row for every field of
// the store and of an account record. The code that stores, reads back and
// clears them follows these rows (persistedState.ts for the store's fields,
// accountRecords.ts for a record's), so a row is the whole change. Keys and
// decrypted items are never stored; secrets reach storage only protected.
import type { SeenOrganizations } from "../account_flows";
import type { AccountTokens } from "../server_api";
import { mergeStoredSettings } from "./settings";
import type { AccountRecord, AppFields, GeneratorHistoryEntry } from "./types";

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

function parsed(text: string | null): unknown {
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/**
 * A store field kept under its own key. `read` turns the stored text (null
 * when there is none, or when a protected one cannot be unprotected) into the
 * field's value; the value is written as JSON. A protected field is read back
 * by the start step; one stored plain by an earlier version is read as it is
 * and rewritten protected. The key goes when the value is `cleared`.
 */
export interface KeyedField<T> {
  stored: "key";
  key: string;
  read(text: string | null): T;
  protected?: true;
  cleared?(value: T): boolean;
}

export type FieldStorage<T> = { stored: "never"; why: string } | KeyedField<T> | { stored: "accounts" };

export type AppStateStorage = { readonly [K in keyof AppFields]: FieldStorage<AppFields[K]> };

function historyFrom(text: string | null): GeneratorHistoryEntry[] {
  const list = parsed(text);
  if (!Array.isArray(list)) return [];
  return list.filter((entry): entry is GeneratorHistoryEntry => typeof entry?.value === "string" && typeof entry?.date === "string");
}

export const APP_STATE_STORAGE: AppStateStorage = {
  status: { stored: "never", why: "derived at start from the stored records" },
  account: { stored: "accounts" },
  accounts: { stored: "never", why: "summaries of the stored records" },
  addingAccount: { stored: "never", why: "one login screen's state" },
  unlockedKeys: { stored: "never", why: "unlocked keys" },
  vault: { stored: "never", why: "decrypted items" },
  vaultLoaded: { stored: "never", why: "follows the vault" },
  syncing: { stored: "never", why: "one running request" },
  syncFailure: { stored: "never", why: "this session's last sync" },
  syncFailureShown: { stored: "never", why: "what the screens show" },
  settings: { stored: "key", key: STORAGE_KEYS.settings, read: (text) => mergeStoredSettings(parsed(text)) },
  generatorHistory: {
    stored: "key",
    key: STORAGE_KEYS.generatorHistory,
    protected: true,
    read: historyFrom,
    cleared: (list) => list.length === 0,
  },
  toasts: { stored: "never", why: "on screen only" },
  lastActivity: { stored: "never", why: "this run's activity" },
  storageProblem: { stored: "never", why: "this run's look at the data folder" },
  renewing: { stored: "never", why: "this page's hand-over to the next" },
};

/**
 * A secret of the account record as the text its protection is made of, and
 * the plain form an earlier version stored it in (null: the stored value is none).
 */
export interface SecretCodec<T> {
  toText(value: T): string;
  fromText(text: string): T | null;
  plainForm(stored: unknown): string | null;
}

const TOKENS: SecretCodec<AccountTokens> = {
  toText: (tokens) => JSON.stringify(tokens),
  fromText(text) {
    const tokens = parsed(text) as Partial<AccountTokens> | undefined;
    return typeof tokens?.accessToken === "string" && typeof tokens.refreshToken === "string"
      ? { accessToken: tokens.accessToken, refreshToken: tokens.refreshToken }
      : null;
  },
  plainForm(stored) {
    const tokens = stored as Partial<AccountTokens> | null;
    if (typeof tokens !== "object" || tokens === null) return null;
    if (typeof tokens.accessToken !== "string" || typeof tokens.refreshToken !== "string") return null;
    return JSON.stringify({ accessToken: tokens.accessToken, refreshToken: tokens.refreshToken });
  },
};

const USER_KEY_FORM = /^[A-Za-z0-9+/]{86}==$/;

/** The base64 text of a 64-byte user key. */
const USER_KEY_TEXT: SecretCodec<string> = {
  toText: (key) => key,
  fromText: (text) => text,
  plainForm: (stored) => (typeof stored === "string" && USER_KEY_FORM.test(stored) ? stored : null),
};

const ENC_STRING_FORM = /^[0-9]+\.[A-Za-z0-9+/=|]+$/;

/** An encrypted string ("2.iv|data|mac"), such as the user key under a PIN. */
const ENC_STRING_TEXT: SecretCodec<string> = {
  toText: (value) => value,
  fromText: (text) => text,
  plainForm: (stored) => (typeof stored === "string" && ENC_STRING_FORM.test(stored) ? stored : null),
};

const DIGEST_FORM = /^[A-Za-z0-9+/]{43}=$/;

/** The organisations as this device has seen them; an entry that is not one is left out. */
const SEEN_ORGANIZATIONS: SecretCodec<SeenOrganizations> = {
  toText: (seen) => JSON.stringify(seen),
  fromText(text) {
    const record = parsed(text);
    if (typeof record !== "object" || record === null || Array.isArray(record)) return null;
    const seen: Record<string, SeenOrganizations[string]> = {};
    for (const [id, entry] of Object.entries(record as Record<string, unknown>)) {
      const { key, refused, member } = (entry ?? {}) as Record<string, unknown>;
      if (typeof member !== "boolean") continue;
      if (key !== undefined && !(typeof key === "string" && DIGEST_FORM.test(key))) continue;
      if (refused !== undefined && !(typeof refused === "string" && DIGEST_FORM.test(refused))) continue;
      seen[id] = { member, ...(key === undefined ? {} : { key }), ...(refused === undefined ? {} : { refused }) };
    }
    return seen;
  },
  // No earlier version stored it.
  plainForm: () => null,
};

/**
 * How each field of an account record is stored: as it is, protected through
 * the host (each under a keyring key of its own, which goes with the secret),
 * or in the sync cache beside the copy (syncCache.ts), not in the record.
 */
export type AccountFieldStorage = { stored: "plain" } | { stored: "sync cache" } | { stored: "protected"; codec: SecretCodec<unknown> };

export type AccountStorage = { readonly [K in keyof AccountRecord]-?: AccountFieldStorage };

const plain = { stored: "plain" } as const;

export const ACCOUNT_FIELD_STORAGE = {
  serverUrl: plain,
  userId: plain,
  email: plain,
  name: plain,
  kdf: plain,
  tokens: { stored: "protected", codec: TOKENS },
  protectedUserKey: plain,
  encPrivateKey: plain,
  localPasswordHash: plain,
  sync: { stored: "sync cache" },
  lastSync: { stored: "sync cache" },
  avatarColor: plain,
  // The user key under a PIN, kept for a restart: a PIN is short enough to guess, so it is a secret like the others.
  pinProtectedUserKey: { stored: "protected", codec: ENC_STRING_TEXT },
  biometricUnlock: plain,
  autoUnlockKey: { stored: "protected", codec: USER_KEY_TEXT },
  // Which key each organisation had first: a server that could rewrite it could slip in a key of its own.
  seenOrganizations: { stored: "protected", codec: SEEN_ORGANIZATIONS },
} as const satisfies AccountStorage;

type ProtectedIn<T> = { [K in keyof T]: T[K] extends { stored: "protected" } ? K : never }[keyof T];

/** The account fields that reach storage only protected. */
export type SecretField = ProtectedIn<typeof ACCOUNT_FIELD_STORAGE>;

/** The fields of a table whose rows are `protected`, in the table's order. */
export function secretFieldsOf(table: AccountStorage): Array<keyof AccountRecord> {
  return (Object.keys(table) as Array<keyof AccountRecord>).filter((field) => table[field].stored === "protected");
}
