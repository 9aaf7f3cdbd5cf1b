// The cached copy of each account's last sync, kept apart from the account
// records: a vault of many items is far larger than local storage allows, so
// it lives in the web view's IndexedDB. It is the server's answer as bytes,
// as they came, its small part without items (kept in memory while the
// account is open), and the changes made since, so that an edit stores one
// small list instead of the whole vault.
import { readSyncBody, readSyncData, type SyncData, type SyncHead, syncHead } from "../server_api";
import { joinBytes } from "../bytes";
import { applySyncChanges, type SyncChange } from "./syncChanges";

/** What the store holds of the cached copy: all but the items' bytes. */
export interface CachedSync {
  head: SyncHead;
  /** The changes since the server's answer, in their order. */
  changes: readonly SyncChange[];
}

/** What the cache gives back of a stored copy: all but its bytes, and when the server gave it. */
export type StoredSync = CachedSync & {
  /** ISO 8601; absent for a copy stored before the time was kept with it. */
  syncedAt?: string;
};

/**
 * One write: a new copy (its changes then start anew) with the time of its
 * sync, or only the changes of the stored one. The time goes with the copy, so
 * the time shown is always that of the copy a restart finds.
 */
export interface SyncCacheWrite {
  copy?: { body: Uint8Array; head: SyncHead; syncedAt?: string };
  changes: readonly SyncChange[];
}

export interface SyncCache {
  /** The stored copy without its bytes, or undefined when there is none or it cannot be read. */
  read(userId: string): Promise<StoredSync | undefined>;
  /** The bytes of the stored copy. */
  readBody(userId: string): Promise<Uint8Array | undefined>;
  /** Rejects when it could not be stored (its quota); what was stored before then stays, all of it. */
  write(userId: string, update: SyncCacheWrite): Promise<void>;
  remove(userId: string): Promise<void>;
}

/**
 * A copy of an earlier form (a parsed answer) in the present form; undefined
 * when it is not a vault, which then opens as none until the next sync.
 */
export function copyFromParsed(sync: unknown): { body: Uint8Array; head: SyncHead } | undefined {
  let head: SyncHead;
  try {
    head = syncHead(readSyncData(sync, () => {}));
  } catch {
    console.warn("The cached vault could not be read; it is fetched again");
    return undefined;
  }
  return { body: new TextEncoder().encode(JSON.stringify(sync)), head };
}

const DATABASE = "quillock";
// Version 3 added the time of each copy.
const VERSION = 3;
const BODIES = "syncBodies";
const HEADS = "syncHeads";
const CHANGES = "syncChanges";
const TIMES = "syncTimes";
const STORES = [BODIES, HEADS, CHANGES, TIMES];

// The bytes are stored in parts of this size, each under [user id, its
// number]: a part's copy takes the page's thread, and one copy of a large
// answer (86 MB at 50,000 items) held a frame for a quarter of a second.
export const BODY_PART_BYTES = 4 * 1024 * 1024;

/**
 * Puts the bytes part after part, each from the success of the one before, so
 * that each part's copy takes a task of its own. Each part is a Blob: the
 * database keeps a Blob's bytes beside its records and gives back a handle
 * whose bytes are read off the page's thread, where bytes stored as such were
 * rebuilt on it (at 50,000 items 0.2 s against 0.6 to 0.9 s, in tasks of up to
 * a tenth of a second).
 */
function putParts(bodies: IDBObjectStore, userId: string, body: Uint8Array): void {
  const put = (index: number) => {
    const at = index * BODY_PART_BYTES;
    const stored = bodies.put(new Blob([body.subarray(at, at + BODY_PART_BYTES) as Uint8Array<ArrayBuffer>]), [userId, index]);
    if (at + BODY_PART_BYTES < body.length) stored.onsuccess = () => put(index + 1);
  };
  put(0);
}

/** The bytes of the parts as stored: Blobs, or bytes as an earlier version stored them; undefined for anything else. */
async function joinedParts(parts: unknown[]): Promise<Uint8Array | undefined> {
  if (parts.length === 0) return undefined;
  if (parts.every((part) => part instanceof Blob)) {
    try {
      return new Uint8Array(await new Blob(parts as Blob[]).arrayBuffer());
    } catch (error) {
      // The database lost a part's bytes: the copy is as good as none, and the next sync stores a new one.
      console.warn("The cached vault's bytes could not be read", error);
      return undefined;
    }
  }
  if (!parts.every((part) => part instanceof Uint8Array)) return undefined;
  return parts.length === 1 ? parts[0] : joinBytes(parts as Uint8Array[]);
}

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

function isHead(value: unknown): value is SyncHead {
  return typeof value === "object" && value !== null && typeof (value as SyncHead).profile === "object";
}

/**
 * The copies in IndexedDB, one entry per user id in each store. Transactions
 * are made in the order of the calls, so a later write or removal always wins;
 * a write is one transaction, so the bytes and their changes never part.
 */
export class IndexedDbSyncCache implements SyncCache {
  private opened: Promise<IDBDatabase> | null = null;

  constructor(
    private readonly factory: IDBFactory,
    private readonly keyRange: typeof IDBKeyRange = globalThis.IDBKeyRange,
  ) {}

  /** Every part of an account's bytes, in order. */
  private partsOf(userId: string): IDBKeyRange {
    return this.keyRange.bound([userId, 0], [userId, Infinity]);
  }

  async read(userId: string): Promise<StoredSync | undefined> {
    const db = await this.database();
    const transaction = db.transaction([HEADS, CHANGES, TIMES], "readonly");
    const [head, changes, syncedAt] = await Promise.all([
      request(transaction.objectStore(HEADS).get(userId)),
      request(transaction.objectStore(CHANGES).get(userId)),
      request(transaction.objectStore(TIMES).get(userId)),
    ]);
    if (!isHead(head)) return undefined;
    const stored = { head, changes: Array.isArray(changes) ? changes : [] };
    return typeof syncedAt === "string" ? { ...stored, syncedAt } : stored;
  }

  async readBody(userId: string): Promise<Uint8Array | undefined> {
    const db = await this.database();
    const bodies = db.transaction(BODIES, "readonly").objectStore(BODIES);
    const [whole, parts] = await Promise.all([request(bodies.get(userId)), request(bodies.getAll(this.partsOf(userId)))]);
    // Stored whole by an earlier version.
    if (whole instanceof Uint8Array) return whole;
    if (whole instanceof ArrayBuffer) return new Uint8Array(whole);
    return joinedParts(parts);
  }

  async write(userId: string, update: SyncCacheWrite): Promise<void> {
    const db = await this.database();
    const transaction = db.transaction(update.copy ? STORES : [CHANGES], "readwrite");
    const done = finished(transaction);
    if (update.copy) {
      const bodies = transaction.objectStore(BODIES);
      // The copy before goes first, whole or in parts: a shorter one must not end in its last parts.
      bodies.delete(userId);
      bodies.delete(this.partsOf(userId));
      putParts(bodies, userId, update.copy.body);
      transaction.objectStore(HEADS).put(update.copy.head, userId);
      if (update.copy.syncedAt === undefined) transaction.objectStore(TIMES).delete(userId);
      else transaction.objectStore(TIMES).put(update.copy.syncedAt, userId);
    }
    transaction.objectStore(CHANGES).put(update.changes, userId);
    await done;
  }

  async remove(userId: string): Promise<void> {
    const db = await this.database();
    const transaction = db.transaction(STORES, "readwrite");
    const done = finished(transaction);
    for (const store of STORES) transaction.objectStore(store).delete(userId);
    transaction.objectStore(BODIES).delete(this.partsOf(userId));
    await done;
  }

  private database(): Promise<IDBDatabase> {
    if (!this.opened) {
      this.opened = new Promise((resolve, reject) => {
        const opening = this.factory.open(DATABASE, VERSION);
        opening.onupgradeneeded = () => {
          for (const store of STORES) if (!opening.result.objectStoreNames.contains(store)) opening.result.createObjectStore(store);
        };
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

interface MemoryCopy {
  body: Uint8Array;
  head: SyncHead;
  changes: readonly SyncChange[];
  syncedAt?: string;
}

/** Copies held for this run only: where the platform has no IndexedDB, and in tests. */
export class MemorySyncCache implements SyncCache {
  readonly copies = new Map<string, MemoryCopy>();

  async read(userId: string): Promise<StoredSync | undefined> {
    const copy = this.copies.get(userId);
    if (!copy) return undefined;
    const stored = structuredClone({ head: copy.head, changes: copy.changes });
    return copy.syncedAt === undefined ? stored : { ...stored, syncedAt: copy.syncedAt };
  }

  async readBody(userId: string): Promise<Uint8Array | undefined> {
    return this.copies.get(userId)?.body.slice();
  }

  async write(userId: string, update: SyncCacheWrite): Promise<void> {
    const stored = update.copy ?? this.copies.get(userId);
    if (!stored) return;
    this.copies.set(userId, {
      body: stored.body.slice(),
      head: structuredClone(stored.head),
      changes: structuredClone(update.changes),
      ...(stored.syncedAt === undefined ? {} : { syncedAt: stored.syncedAt }),
    });
  }

  async remove(userId: string): Promise<void> {
    this.copies.delete(userId);
  }
}

export function browserSyncCache(): SyncCache {
  const factory = (globalThis as { indexedDB?: IDBFactory }).indexedDB;
  return factory ? new IndexedDbSyncCache(factory) : new MemorySyncCache();
}

/** The whole copy, parsed: for the rare readers that need the encrypted items (an export, the tests). */
export function wholeSync(body: Uint8Array, cached: CachedSync): SyncData {
  return applySyncChanges(
    readSyncBody(body, () => {}),
    cached.changes,
  );
}
