// A vault's items are decrypted in chunks: by the workers of the pool where
// there are any, else one chunk after another on the calling thread. Both
// run the same function here, so they give the same items.
import type { DecryptedCipher } from "./decryptedCipher";
import { type CipherFailureReport, decryptCipherSync } from "./decryptCipher";
import type { ServerCipher } from "./serverCipher";
import { SymmetricKey } from "./symmetricKey";
import type { UnlockedKeys } from "./unlockedKeys";

/** The unlocked keys as bytes: key objects do not cross into a worker. */
export interface RawUnlockedKeys {
  userKey: Uint8Array;
  orgKeys: [organizationId: string, key: Uint8Array][];
}

export interface CipherChunkJob {
  id: number;
  ciphers: ServerCipher[];
  keys: RawUnlockedKeys;
}

export interface CipherFailure {
  id: string;
  error: unknown;
}

export type CipherChunkReply =
  { id: number; ok: true; items: DecryptedCipher[]; failures: CipherFailure[] } | { id: number; ok: false; message: string };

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

/** What a worker does with a job; the failures travel back to be warned about on the page. */
export function runCipherChunkJob(job: CipherChunkJob): CipherChunkReply {
  try {
    const failures: CipherFailure[] = [];
    const items = decryptCipherChunk(job.ciphers, unlockedKeysFromRaw(job.keys), (id, error) => failures.push({ id, error }));
    return { id: job.id, ok: true, items, failures };
  } catch (error) {
    // Only a broken job gets here (a key of the wrong length): items never throw.
    return { id: job.id, ok: false, message: error instanceof Error ? error.message : String(error) };
  }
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
