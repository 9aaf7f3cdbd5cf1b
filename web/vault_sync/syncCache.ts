// The cached copy of each account's last sync, kept apart from the account
// records: a vault of many items is far larger than local storage allows, so
// it lives in the web view's IndexedDB. It is the server's answer as bytes,
// as they came, its small part without items (kept in memory while the
// account is open), and the changes made since, so that an edit stores one
// small list instead of the whole vault.
import { readSyncBody, readSyncData, type SyncData, type SyncHead, syncHead } from "../server_api";
import { joinBytes } from "../bytes";
import { applySyncChanges, type SyncChange } from "./syncChanges";
import { type ItemPlaces, placeOf, storedPlaces } from "./itemPlaces";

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
 * the time shown is always that of the copy a restart finds. `places` say
 * where each of its items stands in the bytes (see itemPlaces.ts); without
 * them a save reads the whole copy.
 */
export interface SyncCacheWrite {
  copy?: { body: Uint8Array; head: SyncHead; syncedAt?: string; places?: ItemPlaces | null };
  changes: readonly SyncChange[];
}

export interface SyncCache {
  /** The stored copy without its bytes, or undefined when there is none or it cannot be read. */
  read(userId: string): Promise<StoredSync | undefined>;
  /** The bytes of the stored copy. */
  readBody(userId: string): Promise<Uint8Array | undefined>;
  /**
   * The bytes of the stored copy's item `id`, as its places give them: null
   * when they name no such item, undefined when the copy has none.
   */
  readItem(userId: string, id: string): Promise<Uint8Array | null | undefined>;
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
// Version 3 added the time of each copy; version 4 the copies' own parts, each
// copy's record, and its items' places.
const VERSION = 4;
// Earlier versions' bytes: whole under the user id, or in parts under [user id, number].
const BODIES = "syncBodies";
const HEADS = "syncHeads";
const CHANGES = "syncChanges";
const TIMES = "syncTimes";
// A copy's parts under [user id, its generation, number], and which generation
// is the stored one, with its length.
const PARTS = "syncParts";
const COPIES = "syncCopies";
const PLACES = "syncPlaces";
const STORES = [BODIES, HEADS, CHANGES, TIMES, PARTS, COPIES, PLACES];

// The bytes are stored in parts of this size: a part's copy takes the page's
// thread, and one copy of a large answer (86 MB at 50,000 items) held a frame
// for a quarter of a second.
export const BODY_PART_BYTES = 4 * 1024 * 1024;

interface CopyRecord {
  generation: number;
  length: number;
}

function isCopyRecord(value: unknown): value is CopyRecord {
  const record = value as CopyRecord | null;
  return typeof record === "object" && record !== null && Number.isSafeInteger(record.generation) && Number.isSafeInteger(record.length);
}

/**
 * Puts the bytes part after part, each from the success of the one before, so
 * that each part's copy takes a task of its own. Each part is a Blob: the
 * database keeps a Blob's bytes beside its records and gives back a handle
 * whose bytes are read off the page's thread, where bytes stored as such were
 * rebuilt on it (at 50,000 items 0.2 s against 0.6 to 0.9 s, in tasks of up to
 * a tenth of a second). Being beside the records, a part's bytes are not in
 * the records' transaction: a kill after its commit can leave a record whose
 * bytes never reached their place.
 */
function putParts(parts: IDBObjectStore, key: (index: number) => IDBValidKey, body: Uint8Array): void {
  const put = (index: number) => {
    const at = index * BODY_PART_BYTES;
    const stored = parts.put(new Blob([body.subarray(at, at + BODY_PART_BYTES) as Uint8Array<ArrayBuffer>]), key(index));
    if (at + BODY_PART_BYTES < body.length) stored.onsuccess = () => put(index + 1);
  };
  put(0);
}

const partCount = (length: number) => Math.max(1, Math.ceil(length / BODY_PART_BYTES));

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

function parsedOrNull(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

function isHead(value: unknown): value is SyncHead {
  return typeof value === "object" && value !== null && typeof (value as SyncHead).profile === "object";
}

/**
 * The copies in IndexedDB, one per user id. Transactions are made in the order
 * of the calls, so a later write or removal always wins. A new copy is stored
 * in two steps: its parts under a generation of their own, read back; then,
 * in one transaction, the record that names that generation with the head,
 * the time, the changes and the places, and the parts before go. A kill at
 * any moment leaves the copy before with its time, or the new one with its.
 */
export class IndexedDbSyncCache implements SyncCache {
  private opened: Promise<IDBDatabase> | null = null;
  // The places of the copy read last, by account: kept while that copy is the stored one.
  private readonly places = new Map<string, { generation: number; places: ItemPlaces | undefined }>();

  constructor(
    private readonly factory: IDBFactory,
    private readonly keyRange: typeof IDBKeyRange = globalThis.IDBKeyRange,
  ) {}

  /** Every part an earlier version stored of an account's bytes, in order. */
  private earlierParts(userId: string): IDBKeyRange {
    return this.keyRange.bound([userId, 0], [userId, Infinity]);
  }

  /** Every part of one generation of an account's copy, in order. */
  private partsOf(userId: string, generation: number): IDBKeyRange {
    return this.keyRange.bound([userId, generation, 0], [userId, generation, Infinity]);
  }

  async read(userId: string): Promise<StoredSync | undefined> {
    const db = await this.database();
    const transaction = db.transaction([HEADS, CHANGES, TIMES], "readonly");
    const [stored, changes, syncedAt] = await Promise.all([
      request(transaction.objectStore(HEADS).get(userId)),
      request(transaction.objectStore(CHANGES).get(userId)),
      request(transaction.objectStore(TIMES).get(userId)),
    ]);
    // An earlier version stored the head itself.
    const head = typeof stored === "string" ? parsedOrNull(stored) : stored;
    if (!isHead(head)) return undefined;
    const cached = { head, changes: Array.isArray(changes) ? changes : [] };
    return typeof syncedAt === "string" ? { ...cached, syncedAt } : cached;
  }

  async readBody(userId: string): Promise<Uint8Array | undefined> {
    const db = await this.database();
    const transaction = db.transaction([COPIES, PARTS, BODIES], "readonly");
    const copy = await request(transaction.objectStore(COPIES).get(userId));
    if (isCopyRecord(copy)) {
      const parts = await request(transaction.objectStore(PARTS).getAll(this.partsOf(userId, copy.generation)));
      if (parts.length !== partCount(copy.length)) return undefined;
      const body = await joinedParts(parts);
      return body?.length === copy.length ? body : undefined;
    }
    const bodies = transaction.objectStore(BODIES);
    const [whole, parts] = await Promise.all([request(bodies.get(userId)), request(bodies.getAll(this.earlierParts(userId)))]);
    // Stored whole by an earlier version.
    if (whole instanceof Uint8Array) return whole;
    if (whole instanceof ArrayBuffer) return new Uint8Array(whole);
    return joinedParts(parts);
  }

  async readItem(userId: string, id: string): Promise<Uint8Array | null | undefined> {
    const db = await this.database();
    // One transaction: the places and the parts are of the same copy.
    const transaction = db.transaction([COPIES, PLACES, PARTS], "readonly");
    const copy = await request(transaction.objectStore(COPIES).get(userId));
    if (!isCopyRecord(copy)) return undefined;
    let known = this.places.get(userId);
    if (known?.generation !== copy.generation) {
      known = { generation: copy.generation, places: storedPlaces(await request(transaction.objectStore(PLACES).get(userId))) };
      this.places.set(userId, known);
    }
    if (!known.places) return undefined;
    const place = placeOf(known.places, id);
    if (!place) return null;
    const [start, end] = place;
    if (!(start >= 0 && end > start && end <= copy.length)) return undefined;
    const first = Math.floor(start / BODY_PART_BYTES);
    const last = Math.floor((end - 1) / BODY_PART_BYTES);
    const parts = await request(
      transaction.objectStore(PARTS).getAll(this.keyRange.bound([userId, copy.generation, first], [userId, copy.generation, last])),
    );
    if (parts.length !== last - first + 1 || !parts.every((part) => part instanceof Blob)) return undefined;
    // A Blob's slice reads only its own bytes.
    const from = start - first * BODY_PART_BYTES;
    const bytes = new Blob(parts as Blob[]).slice(from, from + end - start);
    return new Uint8Array(await bytes.arrayBuffer());
  }

  async write(userId: string, update: SyncCacheWrite): Promise<void> {
    const db = await this.database();
    if (!update.copy) {
      const transaction = db.transaction([CHANGES], "readwrite");
      const done = finished(transaction);
      transaction.objectStore(CHANGES).put(update.changes, userId);
      return done;
    }
    const { body, head, syncedAt, places } = update.copy;
    const generation = await this.storeParts(db, userId, body);
    await this.readBack(db, userId, generation, body);
    const transaction = db.transaction(STORES, "readwrite");
    const done = finished(transaction);
    transaction.objectStore(COPIES).put({ generation, length: body.length } satisfies CopyRecord, userId);
    // As text: the structured copy IndexedDB makes of a large head (a server's
    // hundred thousand folders) holds the page's thread far longer.
    transaction.objectStore(HEADS).put(JSON.stringify(head), userId);
    if (syncedAt === undefined) transaction.objectStore(TIMES).delete(userId);
    else transaction.objectStore(TIMES).put(syncedAt, userId);
    transaction.objectStore(CHANGES).put(update.changes, userId);
    if (places) transaction.objectStore(PLACES).put(places, userId);
    else transaction.objectStore(PLACES).delete(userId);
    this.dropParts(transaction, userId, generation);
    await done;
  }

  /** Stores the bytes under a generation after the stored copy's, and gives it. */
  private async storeParts(db: IDBDatabase, userId: string, body: Uint8Array): Promise<number> {
    const transaction = db.transaction([COPIES, PARTS], "readwrite");
    const done = finished(transaction);
    const stored = await request(transaction.objectStore(COPIES).get(userId));
    const generation = isCopyRecord(stored) ? stored.generation + 1 : 1;
    const parts = transaction.objectStore(PARTS);
    // What a write cut short left under this generation.
    parts.delete(this.partsOf(userId, generation));
    putParts(parts, (index) => [userId, generation, index], body);
    await done;
    return generation;
  }

  /** Reads every part back, one at a time: the record names only a generation whose bytes are all in their place. */
  private async readBack(db: IDBDatabase, userId: string, generation: number, body: Uint8Array): Promise<void> {
    for (let index = 0; index < partCount(body.length); index++) {
      const part = await request(db.transaction(PARTS, "readonly").objectStore(PARTS).get([userId, generation, index]));
      const expected = Math.min(BODY_PART_BYTES, body.length - index * BODY_PART_BYTES);
      const bytes = part instanceof Blob ? await part.arrayBuffer() : null;
      if (bytes?.byteLength !== expected) throw new Error("The cached vault's bytes did not read back as stored");
    }
  }

  /** Every part of the account but those of `generation`, and the bytes of earlier versions. */
  private dropParts(transaction: IDBTransaction, userId: string, generation: number | null): void {
    const bodies = transaction.objectStore(BODIES);
    bodies.delete(userId);
    bodies.delete(this.earlierParts(userId));
    const parts = transaction.objectStore(PARTS);
    if (generation === null) {
      parts.delete(this.keyRange.bound([userId], [userId, Infinity]));
      return;
    }
    parts.delete(this.keyRange.bound([userId], [userId, generation], false, true));
    parts.delete(this.keyRange.bound([userId, generation, Infinity], [userId, Infinity], true));
  }

  async remove(userId: string): Promise<void> {
    const db = await this.database();
    const transaction = db.transaction(STORES, "readwrite");
    const done = finished(transaction);
    for (const store of STORES) transaction.objectStore(store).delete(userId);
    this.dropParts(transaction, userId, null);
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
  places?: ItemPlaces | null;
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

  async readItem(userId: string, id: string): Promise<Uint8Array | null | undefined> {
    const copy = this.copies.get(userId);
    if (!copy?.places) return undefined;
    const place = placeOf(copy.places, id);
    return place ? copy.body.slice(...place) : null;
  }

  async write(userId: string, update: SyncCacheWrite): Promise<void> {
    const stored = update.copy ?? this.copies.get(userId);
    if (!stored) return;
    this.copies.set(userId, {
      body: stored.body.slice(),
      head: structuredClone(stored.head),
      changes: structuredClone(update.changes),
      ...(stored.syncedAt === undefined ? {} : { syncedAt: stored.syncedAt }),
      places: stored.places && structuredClone(stored.places),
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
