import { toBase64, utf8Encode } from "../bytes";
import { parseEncryptedString, serializeEncryptedString } from "./encryptedString";
import { wipeKey } from "./keyedCipherState";
import { hkdfExpand, pbkdf2Sha256 } from "./primitives";
import { decryptBytes, encryptBytes } from "./symmetricCrypto";
import { SymmetricKey } from "./symmetricKey";

/** Rounds 1 give the hash sent to the server, rounds 2 the hash kept to check the password offline. */
export async function hashMasterPassword(password: string, masterKey: Uint8Array, rounds = 1): Promise<string> {
  return toBase64(await pbkdf2Sha256(masterKey, utf8Encode(password), rounds, 32));
}

export async function stretchKey(key: Uint8Array): Promise<SymmetricKey> {
  const encKey = await hkdfExpand(key, utf8Encode("enc"), 32);
  const macKey = await hkdfExpand(key, utf8Encode("mac"), 32);
  const bytes = new Uint8Array(64);
  bytes.set(encKey, 0);
  bytes.set(macKey, 32);
  try {
    return new SymmetricKey(bytes);
  } finally {
    // The key holds a copy of its own.
    for (const part of [encKey, macKey, bytes]) part.fill(0);
  }
}

/** Legacy accounts wrapped the user key with the raw master key (type 0); all others with the stretched key. */
export async function unwrapUserKey(protectedUserKey: string, masterKey: Uint8Array): Promise<SymmetricKey> {
  const value = parseEncryptedString(protectedUserKey);
  const wrappingKey = value.encType === 0 ? new SymmetricKey(masterKey) : await stretchKey(masterKey);
  try {
    return new SymmetricKey(await decryptBytes(value, wrappingKey));
  } finally {
    wipeKey(wrappingKey);
  }
}

export async function wrapUserKey(userKey: SymmetricKey, masterKey: Uint8Array): Promise<string> {
  const wrappingKey = await stretchKey(masterKey);
  try {
    return serializeEncryptedString(await encryptBytes(userKey.key, wrappingKey));
  } finally {
    wipeKey(wrappingKey);
  }
}
