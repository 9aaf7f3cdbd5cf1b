// A vault's items are decrypted in chunks: by the sync workers where there
// are any, else one chunk after another on the calling thread. Both run the
// same function here, so they give the same items.
import type { DecryptedCipher } from "./decryptedCipher";
import { type CipherFailureReport, decryptCipherSync } from "./decryptCipher";
import type { ServerCipher } from "./serverCipher";
import { SymmetricKey } from "./symmetricKey";
import type { UnlockedKeys } from "./unlockedKeys";

// Below this many items per worker, starting and copying cost more than the work.
export const MIN_ITEMS_PER_WORKER = 1_000;
const MAX_WORKERS = 8;
// Reading the first replies overlaps the workers' second chunks.
export const CHUNKS_PER_WORKER = 2;

/**
 * How many workers a vault of `count` items is split across; 0 means the
 * calling thread, also on a single core, where one worker only adds the copies.
 */
export function workerCountFor(count: number, parallelism: number): number {
  if (parallelism < 2) return 0;
  return Math.min(Math.floor(parallelism), MAX_WORKERS, Math.floor(count / MIN_ITEMS_PER_WORKER));
}

/** The unlocked keys as bytes: key objects do not cross into a worker. */
export interface RawUnlockedKeys {
  userKey: Uint8Array;
  orgKeys: [organizationId: string, key: Uint8Array][];
}

export interface CipherFailure {
  id: string;
  error: unknown;
}

export function rawUnlockedKeys(keys: UnlockedKeys): RawUnlockedKeys {
  return { userKey: keys.userKey.key, orgKeys: [...keys.orgKeys].map(([id, key]) => [id, key.key]) };
}

export function unlockedKeysFromRaw(raw: RawUnlockedKeys): UnlockedKeys {
  return {
    userKey: new SymmetricKey(raw.userKey),
    orgKeys: new Map(raw.orgKeys.map(([id, key]) => [id, new SymmetricKey(key)])),
  };
}

/** The items of one chunk in their order; a failing item is flagged and reported, never thrown. */
export function decryptCipherChunk(ciphers: readonly ServerCipher[], keys: UnlockedKeys, report?: CipherFailureReport): DecryptedCipher[] {
  return ciphers.map((cipher) => decryptCipherSync(cipher, keys, report));
}

/** At most `count` consecutive slices of nearly equal length, none empty, in order. */
export function splitIntoChunks<T>(list: readonly T[], count: number): T[][] {
  const chunks = Math.max(1, Math.min(Math.floor(count), list.length));
  const out: T[][] = [];
  for (let i = 0; i < chunks; i++) {
    const start = Math.floor((i * list.length) / chunks);
    const end = Math.floor(((i + 1) * list.length) / chunks);
    if (end > start) out.push(list.slice(start, end));
  }
  return out;
}
