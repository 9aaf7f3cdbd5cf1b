// The cached copy of each account's last sync, encrypted as the server sent
// it, kept apart from the account records: a vault of many items is far
// larger than local storage allows, so it lives in the web view's IndexedDB.
import type { SyncData } from "../server_api";

export interface SyncCache {
  /** The stored copy, or undefined when there is none or it cannot be read. */
  read(userId: string): Promise<SyncData | undefined>;
  /** Rejects when the copy could not be stored (its quota); the earlier copy then stays. */
  write(userId: string, sync: SyncData): Promise<void>;
  remove(userId: string): Promise<void>;
}

const DATABASE = "quillock";
const STORE = "syncs";

function request<T>(pending: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    pending.onsuccess = () => resolve(pending.result);
    pending.onerror = () => reject(pending.error);
  });
}

function finished(transaction: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error);
    transaction.onabort = () => reject(transaction.error ?? new Error("The cached vault could not be stored"));
  });
}

/**
 * The copies in IndexedDB, one record per user id. Transactions are made in
 * the order of the calls, so a later write or removal always wins.
 */
export class IndexedDbSyncCache implements SyncCache {
  private opened: Promise<IDBDatabase> | null = null;

  constructor(private readonly factory: IDBFactory) {}

  async read(userId: string): Promise<SyncData | undefined> {
    const db = await this.database();
    const value = await request(db.transaction(STORE, "readonly").objectStore(STORE).get(userId));
    return isSyncData(value) ? value : undefined;
  }

  async write(userId: string, sync: SyncData): Promise<void> {
    const db = await this.database();
    const transaction = db.transaction(STORE, "readwrite");
    const done = finished(transaction);
    transaction.objectStore(STORE).put(sync, userId);
    await done;
  }

  async remove(userId: string): Promise<void> {
    const db = await this.database();
    const transaction = db.transaction(STORE, "readwrite");
    const done = finished(transaction);
    transaction.objectStore(STORE).delete(userId);
    await done;
  }

  private database(): Promise<IDBDatabase> {
    if (!this.opened) {
      this.opened = new Promise((resolve, reject) => {
        const opening = this.factory.open(DATABASE, 1);
        opening.onupgradeneeded = () => opening.result.createObjectStore(STORE);
        opening.onsuccess = () => resolve(opening.result);
        opening.onerror = () => reject(opening.error);
        opening.onblocked = () => reject(new Error("The cache database is held by another page"));
      });
      // A failed open is tried again at the next call rather than remembered.
      this.opened.catch(() => (this.opened = null));
    }
    return this.opened;
  }
}

/** Copies held for this run only: where the platform has no IndexedDB, and in tests. */
export class MemorySyncCache implements SyncCache {
  readonly copies = new Map<string, SyncData>();

  async read(userId: string): Promise<SyncData | undefined> {
    const copy = this.copies.get(userId);
    return copy && structuredClone(copy);
  }

  async write(userId: string, sync: SyncData): Promise<void> {
    this.copies.set(userId, structuredClone(sync));
  }

  async remove(userId: string): Promise<void> {
    this.copies.delete(userId);
  }
}

function isSyncData(value: unknown): value is SyncData {
  return typeof value === "object" && value !== null && Array.isArray((value as SyncData).ciphers);
}

export function browserSyncCache(): SyncCache {
  const factory = (globalThis as { indexedDB?: IDBFactory }).indexedDB;
  return factory ? new IndexedDbSyncCache(factory) : new MemorySyncCache();
}
