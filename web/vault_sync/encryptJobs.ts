// The job of encrypting new personal items for an import, one chunk at a
// time, run by a sync worker or by the calling thread. A chunk comes back as
// JSON text (the page parses that faster than it takes objects from a
// message) with each item's byte length, which the import's requests are
// sized by.
import { reasonOf, utf8Length } from "../bytes";
import { type CipherBody, type DecryptedCipher, encryptCipherSync, SymmetricKey, type UnlockedKeys } from "../vault_crypto";

export interface EncryptJob {
  kind: "encrypt";
  id: number;
  items: DecryptedCipher[];
  userKey: Uint8Array;
}

export type EncryptReply = { id: number; ok: true; bodies: string; bytes: number[] } | { id: number; ok: false; message: string };

export interface EncryptedItems {
  bodies: CipherBody[];
  /** The byte length of each body's JSON. */
  bytes: number[];
}

// Small enough that a chunk's copy and parse never hold the page long.
export const ENCRYPT_CHUNK_ITEMS = 500;

export function runEncryptJob(job: EncryptJob): EncryptReply {
  try {
    const keys: UnlockedKeys = { userKey: new SymmetricKey(job.userKey), orgKeys: new Map() };
    // The folders travel beside the items, never inside them.
    const texts = job.items.map((item) => JSON.stringify(encryptCipherSync({ ...item, folderId: null }, keys)));
    return { id: job.id, ok: true, bodies: `[${texts.join(",")}]`, bytes: texts.map(utf8Length) };
  } catch (error) {
    return { id: job.id, ok: false, message: reasonOf(error) };
  }
}
