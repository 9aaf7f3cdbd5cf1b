// The stored account records: one map under "qk.accounts" (kept in the order
// records were first stored), the active account's id, the stored PINs, and
// the one-time migrations of the older single-account record and of a cached
// sync kept inside a record. The cached sync itself lives in the sync cache.
import { copyFromParsed, type StoredSync, type SyncCacheQueue } from "../vault_sync";
import {
  ACCOUNT_FIELD_STORAGE,
  type AccountFieldStorage,
  type AccountStorage,
  type SecretField,
  secretFieldsOf,
  STORAGE_KEYS,
  storedPinKey,
} from "./persistenceTable";
import { type KeyRemovalListener, ProtectedFields } from "./protectedFields";
import { type KeyValueStorage, readText, removeKey } from "./storage";
import type { AccountRecord, AccountSummary } from "./types";

/**
 * A record as it stands in storage: the protected fields hold protected texts.
 * `sync` is found only in records of an earlier version, which kept it here.
 */
export type StoredRecord = Omit<AccountRecord, SecretField | "sync"> & Partial<Record<SecretField | "sync", unknown>>;
export type StoredMap = Record<string, StoredRecord>;

type Field = keyof AccountRecord;

function isRecordMap(value: unknown): value is StoredMap {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// A field the table does not know (one a later version stored) is kept as it is.
const PLAIN: AccountFieldStorage = { stored: "plain" };

export class AccountRecords {
  readonly secrets: ProtectedFields;
  // The map last read or written, beside its text: a vault of many items makes
  // the text large, and every patch would otherwise parse it again.
  private lastText: string | null = null;
  private lastMap: StoredMap = {};
  private readonly secretFields: Field[];

  /** `fields` says how each field of a record is stored; the defaults are the application's own. */
  constructor(
    private readonly storage: KeyValueStorage,
    /** Where the records' cached syncs are kept; a record that goes takes its copy along. */
    private readonly cache: SyncCacheQueue,
    private readonly fields: AccountStorage = ACCOUNT_FIELD_STORAGE,
    /** Told when the keyring did not remove the key of a secret given up. */
    onKeyNotRemoved?: KeyRemovalListener,
  ) {
    this.secretFields = secretFieldsOf(fields);
    this.secrets = new ProtectedFields(fields, (userId, field, stored) => this.rewriteField(userId, field, stored), onKeyNotRemoved);
  }

  private storageOf(field: string): AccountFieldStorage {
    return this.fields[field as Field] ?? PLAIN;
  }

  /** The text a secret's protection is made of; null for none. */
  private secretText(field: Field, value: unknown): string | null {
    const row = this.storageOf(field);
    return value == null || row.stored !== "protected" ? null : row.codec.toText(value);
  }

  private secretValue(field: Field, text: string | null): unknown {
    const row = this.storageOf(field);
    return text === null || row.stored !== "protected" ? null : row.codec.fromText(text);
  }

  /** The secret fields a patch sets to nothing: their stored values go too. */
  clearedIn(patch: Partial<AccountRecord>): Field[] {
    return this.secretFields.filter((field) => field in patch && patch[field] == null);
  }

  /** The stored map, read anew at every call, with the migration of the older record. */
  loadAccounts(): StoredMap {
    try {
      const text = this.storage.getItem(STORAGE_KEYS.accounts);
      if (text !== null) {
        if (text === this.lastText) return { ...this.lastMap };
        const map = JSON.parse(text) as unknown;
        if (!isRecordMap(map)) return {};
        this.remember(text, map);
        return { ...map };
      }
      const legacy = this.storage.getItem(STORAGE_KEYS.legacyAccount);
      if (legacy === null) return {};
      const record = JSON.parse(legacy) as StoredRecord;
      if (typeof record?.userId !== "string") return {};
      const map: StoredMap = { [record.userId]: record };
      this.storage.setItem(STORAGE_KEYS.accounts, JSON.stringify(map));
      this.storage.setItem(STORAGE_KEYS.activeUserId, record.userId);
      this.storage.removeItem(STORAGE_KEYS.legacyAccount);
      return map;
    } catch {
      return {};
    }
  }

  /** The record named by the active id, else the first stored one, else null. */
  loadActiveAccount(): StoredRecord | null {
    const map = this.loadAccounts();
    const active = readText(this.storage, STORAGE_KEYS.activeUserId);
    if (active !== null && map[active]) return map[active];
    return Object.values(map)[0] ?? null;
  }

  find(userId: string): StoredRecord | null {
    return this.loadAccounts()[userId] ?? null;
  }

  summaries(): AccountSummary[] {
    return Object.values(this.loadAccounts()).map((record) => ({
      userId: record.userId,
      email: record.email,
      name: record.name,
      serverUrl: record.serverUrl,
      avatarColor: record.avatarColor ?? null,
    }));
  }

  /**
   * Writes the record under its id. Only `create` adds a record that is not
   * stored, so a late write never brings back an account that was logged out.
   * Throws the storage's error when even the record without its cached sync
   * does not fit.
   */
  save(record: AccountRecord, options: { create?: boolean; cleared?: Field[] } = {}): void {
    const map = this.loadAccounts();
    const previous = map[record.userId] as Record<string, unknown> | undefined;
    if (!previous && !options.create) return;
    for (const field of options.cleared ?? []) this.secrets.clear(record.userId, field, previous?.[field]);
    const stored: Record<string, unknown> = {};
    for (const [field, value] of Object.entries(record)) {
      const row = this.storageOf(field);
      if (row.stored === "plain") stored[field] = value;
      // The cached sync and its time are stored apart, together, by `cacheSync` and `cacheChanges`;
      // what an earlier version kept here leaves the record only once the cache holds it.
      else if (row.stored === "sync cache" && previous?.[field] !== undefined) stored[field] = previous[field];
    }
    for (const field of this.secretFields) {
      stored[field] = this.secrets.storedForm(record.userId, field, this.secretText(field, record[field]), previous?.[field]);
    }
    map[record.userId] = stored as StoredRecord;
    this.writeMap(map, record.userId);
  }

  /** Changes a record that is not the active one, straight in its stored form. */
  patchStored(userId: string, patch: Partial<AccountRecord>): void {
    const map = this.loadAccounts();
    const previous = map[userId];
    if (!previous) return;
    const stored: Record<string, unknown> = { ...previous };
    for (const [field, value] of Object.entries(patch) as Array<[Field, unknown]>) {
      const row = this.storageOf(field);
      if (row.stored === "plain") stored[field] = value;
      else if (row.stored === "protected") {
        if (value == null) this.secrets.clear(userId, field, stored[field]);
        stored[field] = this.secrets.storedForm(userId, field, this.secretText(field, value), stored[field]);
      }
    }
    map[userId] = stored as StoredRecord;
    this.writeMap(map, userId);
  }

  /** The secret as this run knows it for a stored record that is not active; undefined when not known. */
  knownSecret(userId: string, field: SecretField): string | null | undefined {
    const stored = this.find(userId);
    if (!stored) return undefined;
    return this.secrets.revealKnown(userId, field, stored[field]) ?? undefined;
  }

  /** The record goes, and the keys of its secrets with it: a copy the disk kept opens no more. */
  remove(userId: string): void {
    const map = this.loadAccounts();
    const stored = map[userId] as Record<string, unknown> | undefined;
    delete map[userId];
    this.secrets.forgetAccount(userId, stored);
    this.writeMap(map);
    removeKey(this.storage, storedPinKey(userId));
    this.cache.remove(userId);
  }

  /** The in-memory form of a stored record: its secrets unprotected (null when that fails), its cached sync read. */
  async reveal(stored: StoredRecord): Promise<AccountRecord> {
    const [sync, ...texts] = await Promise.all([
      this.cachedSync(stored),
      ...this.secretFields.map((field) => this.secrets.reveal(stored.userId, field, (stored as Record<string, unknown>)[field])),
    ]);
    const record = this.inMemory(stored, texts);
    if (sync === undefined) return record;
    // The time of the copy that is stored, never of one that a kill kept from the cache.
    const { syncedAt = stored.lastSync, ...copy } = sync;
    return { ...record, sync: copy, ...(syncedAt === undefined ? {} : { lastSync: syncedAt }) };
  }

  /** The record without what the sync cache holds, its secrets from their texts (in the order of `secretFields`). */
  private inMemory(stored: StoredRecord, texts: Array<string | null>): AccountRecord {
    const record: Record<string, unknown> = {};
    for (const [field, value] of Object.entries(stored)) if (this.storageOf(field).stored === "plain") record[field] = value;
    this.secretFields.forEach((field, i) => (record[field] = this.secretValue(field, texts[i])));
    return record as unknown as AccountRecord;
  }

  /** The in-memory form as far as it is known without the host (plain values of an earlier version only). */
  revealKnown(stored: StoredRecord): AccountRecord {
    const texts = this.secretFields.map((field) =>
      this.secrets.revealKnown(stored.userId, field, (stored as Record<string, unknown>)[field]),
    );
    // Until the cache is read, the time an earlier version kept in the record is all there is.
    return { ...this.inMemory(stored, texts), ...(stored.lastSync === undefined ? {} : { lastSync: stored.lastSync }) };
  }

  /**
   * The account's cached sync, without its bytes. One still kept inside its
   * record (an earlier version) moves to the cache, and leaves the record only
   * once stored there.
   */
  private async cachedSync(stored: StoredRecord): Promise<StoredSync | undefined> {
    const userId = stored.userId;
    if (stored.sync !== undefined) {
      // One that is not a vault is of no use to anyone: it leaves the record at once.
      const copy = copyFromParsed(stored.sync);
      if (copy) this.cache.storeCopy(userId, { ...copy, syncedAt: stored.lastSync });
      this.cache.after(() => {
        if (this.cache.holdsRefused(userId)) return;
        const map = this.loadAccounts();
        if (map[userId]?.sync === undefined) return;
        const { sync: _moved, ...record } = map[userId];
        map[userId] = record;
        this.writeMap(map);
      }, "Could not move the cached vault out of the account record");
      return copy && { head: copy.head, changes: [], syncedAt: stored.lastSync };
    }
    return this.cache.read(userId);
  }

  /**
   * Rewrites every stored record whose secrets are not yet each under a key of
   * their own (plain, or under the per-user key of earlier versions).
   */
  async protectUnderOwnKeys(): Promise<void> {
    for (const stored of Object.values(this.loadAccounts())) {
      if (!this.secretFields.some((field) => this.secrets.wantsOwnKey(field, (stored as Record<string, unknown>)[field]))) continue;
      this.save(await this.reveal(stored));
    }
    await this.secrets.settled();
  }

  /** Every stored record with the secret fields whose keys the keyring no longer holds; each secret is read once. */
  async withGoneKeys(): Promise<Array<{ stored: StoredRecord; gone: SecretField[] }>> {
    const records = Object.values(this.loadAccounts());
    const read = (stored: StoredRecord) =>
      this.secretFields.map((field) => this.secrets.reveal(stored.userId, field, (stored as Record<string, unknown>)[field]));
    await Promise.all(records.flatMap(read));
    return records.map((stored) => ({
      stored,
      gone: this.secretFields.filter((field) => this.secrets.keyGone(stored.userId, field)) as SecretField[],
    }));
  }

  activeUserId(): string | null {
    return readText(this.storage, STORAGE_KEYS.activeUserId);
  }

  setActiveUserId(userId: string): void {
    this.storage.setItem(STORAGE_KEYS.activeUserId, userId);
  }

  clearActiveUserId(): void {
    removeKey(this.storage, STORAGE_KEYS.activeUserId);
  }

  storedPin(userId: string): string | null {
    return readText(this.storage, storedPinKey(userId));
  }

  setStoredPin(userId: string, encryptedPin: string): void {
    this.storage.setItem(storedPinKey(userId), encryptedPin);
  }

  removeStoredPin(userId: string): void {
    removeKey(this.storage, storedPinKey(userId));
  }

  private rewriteField(userId: string, field: Field, value: string | null): void {
    const map = this.loadAccounts();
    if (!map[userId]) return;
    map[userId] = { ...map[userId], [field]: value };
    try {
      this.writeMap(map, userId);
    } catch (error) {
      console.warn("Could not store a protected secret", error);
    }
  }

  /**
   * One write of the whole map. When the storage is full, the record being
   * written goes without a cached sync of an earlier version still inside it
   * (the next sync fetches it again); everything else stays as it was.
   */
  private writeMap(map: StoredMap, userId?: string): void {
    let text = JSON.stringify(map);
    try {
      this.storage.setItem(STORAGE_KEYS.accounts, text);
    } catch (error) {
      const record = userId === undefined ? undefined : map[userId];
      if (!record || record.sync === undefined) throw error;
      const { sync: _dropped, ...withoutSync } = record;
      map[record.userId] = withoutSync;
      text = JSON.stringify(map);
      this.storage.setItem(STORAGE_KEYS.accounts, text);
      console.warn("Local storage is full: the account was saved without its cached vault");
    }
    this.remember(text, map);
  }

  /** Records are replaced whole, never changed in place, so the remembered map stays true to its text. */
  private remember(text: string, map: StoredMap): void {
    this.lastText = text;
    this.lastMap = { ...map };
  }
}
