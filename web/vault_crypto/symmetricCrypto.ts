import { aes256CbcDecryptSync, aes256CbcEncryptSync, hmacSha256Sync } from "./aesCbcHmac";
import { DecryptionError } from "./decryptionError";
import { utf8Decode, utf8Encode } from "./encoding";
import { type EncryptedString, parseEncryptedString, serializeEncryptedString } from "./encryptedString";
import { constantTimeEqual } from "./primitives";
import { randomBytes } from "./random";
import type { SymmetricKey } from "./symmetricKey";

export async function encryptBytes(plaintext: Uint8Array, key: SymmetricKey): Promise<EncryptedString> {
  const iv = randomBytes(16);
  const data = aes256CbcEncryptSync(plaintext, iv, key.encKey);
  if (key.macKey === null) return { encType: 0, iv, data };
  return { encType: 2, iv, data, mac: hmacSha256Sync(key.macKey, iv, data) };
}

export async function encryptText(text: string, key: SymmetricKey): Promise<string> {
  return serializeEncryptedString(await encryptBytes(utf8Encode(text), key));
}

export async function decryptBytes(value: EncryptedString | string, key: SymmetricKey): Promise<Uint8Array> {
  const parsed = typeof value === "string" ? parseEncryptedString(value) : value;
  if (parsed.encType !== 0 && parsed.encType !== 2) {
    throw new DecryptionError(`Unexpected encryption type ${parsed.encType}`);
  }
  // The type must match the key: a MAC-less value under a key that has a MAC
  // key would let anyone who can edit the stored data strip the MACs.
  if (parsed.encType === 2 || key.macKey !== null) {
    if (key.macKey === null || parsed.encType !== 2 || !parsed.mac) throw new DecryptionError("MAC missing");
    const expected = hmacSha256Sync(key.macKey, parsed.iv ?? new Uint8Array(0), parsed.data);
    if (!constantTimeEqual(expected, parsed.mac)) throw new DecryptionError("MAC mismatch");
  }
  try {
    return aes256CbcDecryptSync(parsed.data, parsed.iv ?? new Uint8Array(0), key.encKey);
  } catch {
    throw new DecryptionError("Decryption failed");
  }
}

export async function decryptText(value: EncryptedString | string, key: SymmetricKey): Promise<string> {
  return utf8Decode(await decryptBytes(value, key));
}
