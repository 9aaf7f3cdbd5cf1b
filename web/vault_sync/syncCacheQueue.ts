// The store's road to the sync cache. The cache's operations run one after
// another in the order they were asked for; of the copies waiting for their
// turn only the newest of each account is written; and a copy the cache
// refused (its quota) is kept for this run, so the vault shown stays whole.
import type { SyncCache, SyncCacheWrite, StoredSync } from "./syncCache";
import type { SyncChange } from "./syncChanges";
import { placeOf } from "./itemPlaces";

export class SyncCacheQueue {
  // What waits for its turn to be stored, by account: the newest only, so a
  // copy that a newer one replaced before its turn is never written.
  private readonly unwritten = new Map<string, SyncCacheWrite>();
  // The copy being written, by account, until its write ends.
  private readonly writing = new Map<string, NonNullable<SyncCacheWrite["copy"]>>();
  // The bytes of copies the cache refused: kept for this run only.
  private readonly refused = new Map<string, Uint8Array>();
  private operations: Promise<void> = Promise.resolve();

  constructor(private readonly cache: SyncCache) {}

  /** Stores a new copy: the server's bytes, their part without items and the sync's time, with the changes made since (none by default). */
  storeCopy(userId: string, copy: NonNullable<SyncCacheWrite["copy"]>, changes: readonly SyncChange[] = []): void {
    this.queueUpdate(userId, { copy, changes });
  }

  /** Stores the changes made since the copy's bytes, and nothing else. */
  storeChanges(userId: string, changes: readonly SyncChange[]): void {
    // Changes belong to the newest copy, so one still waiting takes them along.
    this.queueUpdate(userId, { copy: this.unwritten.get(userId)?.copy, changes });
  }

  remove(userId: string): void {
    this.unwritten.delete(userId);
    this.refused.delete(userId);
    this.after(() => this.cache.remove(userId), "Could not remove the cached vault");
  }

  /** The stored copy without its bytes, once every operation before has run; undefined when there is none or it cannot be read. */
  async read(userId: string): Promise<StoredSync | undefined> {
    try {
      await this.operations;
      return await this.cache.read(userId);
    } catch (error) {
      console.warn("Could not read the cached vault", error);
      return undefined;
    }
  }

  /** The bytes of the account's copy, once every operation before has run: this run's own when the cache refused it. */
  async readBody(userId: string): Promise<Uint8Array | undefined> {
    await this.operations;
    const kept = this.refused.get(userId);
    // A copy: the caller hands its bytes on, and this run's only copy must stay.
    if (kept) return kept.slice();
    try {
      return await this.cache.readBody(userId);
    } catch (error) {
      console.warn("Could not read the cached vault", error);
      return undefined;
    }
  }

  /**
   * The bytes of one item of the account's newest copy (see
   * `SyncCache.readItem`): from memory while that copy waits for its turn or
   * is being written, which at 50,000 items takes seconds; else from the
   * cache, whose changes still to be written do not touch the copy's bytes.
   */
  async readItem(userId: string, id: string): Promise<Uint8Array | null | undefined> {
    const pending = this.unwritten.get(userId)?.copy ?? this.writing.get(userId);
    if (pending) {
      const place = pending.places ? placeOf(pending.places, id) : undefined;
      return pending.places ? place && pending.body.slice(...place) : undefined;
    }
    // This run's own copy has no places kept: its bytes are read whole.
    if (this.refused.has(userId)) return undefined;
    try {
      return await this.cache.readItem(userId, id);
    } catch (error) {
      console.warn("Could not read an item of the cached vault", error);
      return undefined;
    }
  }

  /** Whether the account's newest copy is kept for this run only, the cache having refused it. */
  holdsRefused(userId: string): boolean {
    return this.refused.has(userId);
  }

  /** Runs an operation of the caller's in turn, after those asked for before it; its failure is warned about. */
  after(operation: () => void | Promise<void>, warning: string): void {
    this.operations = this.operations.then(operation).catch((error) => console.warn(warning, error));
  }

  /** Resolves once every operation asked for so far has run: each copy handed over has been stored or refused. */
  settled(): Promise<void> {
    return this.operations;
  }

  private queueUpdate(userId: string, update: SyncCacheWrite): void {
    const queued = this.unwritten.has(userId);
    this.unwritten.set(userId, update);
    if (queued) return;
    this.after(async () => {
      const newest = this.unwritten.get(userId);
      this.unwritten.delete(userId);
      if (newest === undefined) return;
      // After a refused copy the stored one is older: the changes of this run's copy are not its own.
      if (!newest.copy && this.refused.has(userId)) return;
      if (newest.copy) this.writing.set(userId, newest.copy);
      try {
        await this.cache.write(userId, newest);
        if (newest.copy) this.refused.delete(userId);
      } catch (error) {
        if (newest.copy) this.refused.set(userId, newest.copy.body);
        throw error;
      } finally {
        if (this.writing.get(userId) === newest.copy) this.writing.delete(userId);
      }
    }, "Could not store the cached vault; it is kept for this run only");
  }
}
