// Local storage behind a small interface, so the store runs in tests with an
// in-memory one and can be shown what happens when the quota refuses a write.

export interface KeyValueStorage {
  getItem(key: string): string | null;
  /** Throws when the storage refuses the write (its size limit). */
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** The web view's local storage, or a storage that holds nothing where there is none. */
export function browserStorage(): KeyValueStorage {
  const local = (globalThis as { localStorage?: KeyValueStorage }).localStorage;
  if (local) return local;
  return { getItem: () => null, setItem: () => {}, removeItem: () => {} };
}

export function readText(storage: KeyValueStorage, key: string): string | null {
  try {
    return storage.getItem(key);
  } catch {
    return null;
  }
}

export function removeKey(storage: KeyValueStorage, key: string): void {
  try {
    storage.removeItem(key);
  } catch {
    // Nothing that could be removed.
  }
}
