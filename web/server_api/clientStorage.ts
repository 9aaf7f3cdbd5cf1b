// The few plain-text values this client keeps between runs (server address,
// device identifier, remembered two-step tokens) go through this interface, so
// the client runs where there is no local storage and tests can give their own.

export interface ClientStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

let registered: ClientStorage | null = null;

/** Replaces the storage; null goes back to the platform's local storage. */
export function setClientStorage(storage: ClientStorage | null): void {
  registered = storage;
}

function storage(): ClientStorage | null {
  if (registered) return registered;
  const local = (globalThis as { localStorage?: ClientStorage }).localStorage;
  return local ?? null;
}

/** The stored text, or null when absent or when storage cannot be read. */
export function readStored(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Stores a text; false when there is no storage or it refused the write. */
export function writeStored(key: string, value: string): boolean {
  try {
    const target = storage();
    if (!target) return false;
    target.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeStored(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // Nothing stored that could be removed.
  }
}
