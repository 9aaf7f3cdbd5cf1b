// The store's fields that the persistence table keeps under keys of their own:
// read when the store is made (the protected ones by the start step), written
// before a change to them is published, and removed once cleared. Protected
// values reach storage only as protected texts, in the order they were made:
// a later value is never overwritten by an earlier one whose protection
// answered late.
import { APP_STATE_STORAGE, type AppStateStorage, type KeyedField } from "./persistenceTable";
import { isProtectedText, protectText, unprotectText } from "./protection";
import { type KeyValueStorage, readText, removeKey } from "./storage";
import type { AppFields } from "./types";

type Field = keyof AppFields;

export class PersistedState {
  private readonly rows: Array<[Field, KeyedField<unknown>]>;
  // What each field was last read as or written from: setting that again writes nothing.
  private readonly current = new Map<Field, unknown>();
  private readonly versions = new Map<string, number>();
  private last: Promise<void> = Promise.resolve();

  constructor(
    private readonly storage: KeyValueStorage,
    table: AppStateStorage = APP_STATE_STORAGE,
  ) {
    this.rows = (Object.keys(table) as Field[]).flatMap((field) => {
      const row = table[field];
      return row.stored === "key" ? [[field, row as KeyedField<unknown>] as [Field, KeyedField<unknown>]] : [];
    });
  }

  /** The store's first values of the keyed fields: as stored, the protected ones as none until `loadProtected`. */
  initial(): Partial<AppFields> {
    const values: Record<string, unknown> = {};
    for (const [field, row] of this.rows) {
      values[field] = row.read(row.protected ? null : readText(this.storage, row.key));
      this.current.set(field, values[field]);
    }
    return values as Partial<AppFields>;
  }

  /**
   * The protected keyed fields, unprotected. One an earlier version stored in
   * plain form is read as it is and rewritten protected; one that cannot be
   * unprotected reads as none, and stays stored until the next write replaces it.
   */
  async loadProtected(): Promise<Partial<AppFields>> {
    const values: Record<string, unknown> = {};
    for (const [field, row] of this.rows) {
      if (!row.protected) continue;
      const stored = readText(this.storage, row.key);
      const plain = stored !== null && !isProtectedText(stored);
      let text: string | null = plain ? stored : null;
      if (stored !== null && !plain) {
        try {
          text = await unprotectText(stored);
        } catch (error) {
          console.warn(`A stored secret (${row.key}) could not be unprotected`, error);
        }
      }
      const value = row.read(text);
      values[field] = value;
      this.current.set(field, value);
      if (plain && !row.cleared?.(value)) this.writeProtected(row, value);
    }
    await this.settled();
    return values as Partial<AppFields>;
  }

  /** Stores the keyed fields of a change, before it is published; a plain write the storage refuses throws its error. */
  write(change: Partial<AppFields>): void {
    for (const [field, row] of this.rows) {
      if (!(field in change)) continue;
      const value = change[field];
      if (this.current.get(field) === value) continue;
      if (row.cleared?.(value)) {
        this.bump(row.key);
        removeKey(this.storage, row.key);
      } else if (row.protected) {
        this.writeProtected(row, value);
      } else {
        this.storage.setItem(row.key, JSON.stringify(value));
      }
      this.current.set(field, value);
    }
  }

  /** Resolves once every protected write made so far has reached storage. */
  async settled(): Promise<void> {
    let last;
    do {
      last = this.last;
      await last;
    } while (last !== this.last);
  }

  private bump(key: string): number {
    const version = (this.versions.get(key) ?? 0) + 1;
    this.versions.set(key, version);
    return version;
  }

  private writeProtected(row: KeyedField<unknown>, value: unknown): void {
    const version = this.bump(row.key);
    const protecting = protectText(JSON.stringify(value));
    this.last = this.last.then(async () => {
      let text: string | null;
      try {
        text = await protecting;
      } catch (error) {
        console.warn(`Could not protect ${row.key}; it is kept for this run only`, error);
        text = null;
      }
      if (version !== this.versions.get(row.key)) return;
      try {
        if (text === null) removeKey(this.storage, row.key);
        else this.storage.setItem(row.key, text);
      } catch (error) {
        console.warn(`Could not store ${row.key}`, error);
      }
    });
  }
}
