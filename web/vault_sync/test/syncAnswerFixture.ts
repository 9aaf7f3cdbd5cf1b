// A sync answer of a few thousand items in the server's form, encrypted natively:
// items of the user and of an organisation, some that cannot be decrypted.
import { randomBytes } from "node:crypto";
import type { SyncData } from "../../server_api";
import { CipherKind, type ServerCipher, SymmetricKey, type UnlockedKeys } from "../../vault_crypto";
import { MIN_ITEMS_PER_WORKER } from "../../vault_crypto/cipherChunks";
import { nativeEncrypt } from "../../vault_crypto/test/nativeCipher";

export const userKey = new Uint8Array(randomBytes(64));
const orgKey = new Uint8Array(randomBytes(64));
const keys: UnlockedKeys = { userKey: new SymmetricKey(userKey), orgKeys: new Map([["org-1", new SymmetricKey(orgKey)]]) };
export const keysFor = async () => keys;

// Enough items for three workers; the damaged ones sit at both ends and at the chunk seams.
export const COUNT = 3 * MIN_ITEMS_PER_WORKER;
export const DAMAGED = new Set([0, 499, 500, 1500, COUNT - 1]);

export function item(i: number): ServerCipher {
  const inOrg = i % 7 === 3;
  const key = inOrg ? orgKey : userKey;
  return {
    id: `item-${i}`,
    organizationId: inOrg ? "org-1" : null,
    folderId: i % 5 === 0 ? "folder-1" : null,
    type: CipherKind.Login,
    key: null,
    name: nativeEncrypt(key, `Item ${i}`),
    notes: null,
    login: {
      username: nativeEncrypt(DAMAGED.has(i) ? new Uint8Array(randomBytes(64)) : key, `user${i}`),
      password: null,
      totp: null,
      uris: [],
    },
    fields: [],
    passwordHistory: [],
    attachments: [],
    revisionDate: "2024-01-01T00:00:00.000Z",
    deletedDate: null,
  } as unknown as ServerCipher;
}

function fixture(): SyncData {
  return {
    object: "sync",
    profile: { email: "ada@example.com", organizations: [] },
    ciphers: Array.from({ length: COUNT }, (_, i) => item(i)),
    folders: [
      { id: "folder-1", name: nativeEncrypt(userKey, "Work"), revisionDate: "2024-01-01T00:00:00.000Z" },
      { id: "folder-2", name: nativeEncrypt(userKey, "Home"), revisionDate: "2024-01-01T00:00:00.000Z" },
    ],
    collections: [],
    sends: [],
  };
}

export const sync = fixture();
// Compared as bytes: an element-wise comparison of megabytes takes seconds.
export const sameBytes = (a: Uint8Array, b: Uint8Array) => Buffer.from(a).equals(Buffer.from(b));
export const encode = (value: unknown, space?: number) => new TextEncoder().encode(JSON.stringify(value, null, space));
