import { DecryptionError } from "./decryptionError";
import { utf8Decode, utf8Encode } from "../bytes";
import { type EncryptedString, parseEncryptedString, serializeEncryptedString } from "./encryptedString";
import { keyedStateOf } from "./keyedCipherState";
import { constantTimeEqual } from "./primitives";
import { randomIv } from "./random";
import type { SymmetricKey } from "./symmetricKey";

export async function encryptBytes(plaintext: Uint8Array, key: SymmetricKey): Promise<EncryptedString> {
  return encryptBytesSync(plaintext, key);
}

export async function encryptText(text: string, key: SymmetricKey): Promise<string> {
  return encryptTextSync(text, key);
}

// The synchronous forms serve bulk encryption (an import of thousands of items).

export function encryptBytesSync(plaintext: Uint8Array, key: SymmetricKey): EncryptedString {
  const iv = randomIv();
  const state = keyedStateOf(key);
  const data = state.encrypt(iv, plaintext);
  if (key.macKey === null) return { encType: 0, iv, data };
  return { encType: 2, iv, data, mac: state.mac(iv, data) };
}

export function encryptTextSync(text: string, key: SymmetricKey): string {
  return serializeEncryptedString(encryptBytesSync(utf8Encode(text), key));
}

export async function decryptBytes(value: EncryptedString | string, key: SymmetricKey): Promise<Uint8Array> {
  return decryptBytesSync(value, key);
}

export async function decryptText(value: EncryptedString | string, key: SymmetricKey): Promise<string> {
  return utf8Decode(decryptBytesSync(value, key));
}

// The synchronous decryptions serve the bulk decryption of a sync, where a promise
// per value would cost more than the decryption itself.

export function decryptTextSync(value: EncryptedString | string, key: SymmetricKey): string {
  return utf8Decode(decryptBytesSync(value, key));
}

export function decryptBytesSync(value: EncryptedString | string, key: SymmetricKey): Uint8Array {
  // Nearly every value of a vault is a sound type 2 text; any other is parsed
  // and checked below, step by step, for its exact error.
  const opened = typeof value === "string" ? keyedStateOf(key).openType2Text(value) : null;
  if (opened) return opened;
  const parsed = typeof value === "string" ? parseEncryptedString(value) : value;
  if (parsed.encType !== 0 && parsed.encType !== 2) {
    throw new DecryptionError(`Unexpected encryption type ${parsed.encType}`);
  }
  const state = keyedStateOf(key);
  const iv = parsed.iv ?? new Uint8Array(0);
  // The type must match the key: a MAC-less value under a key that has a MAC
  // key would let anyone who can edit the stored data strip the MACs.
  if (parsed.encType === 2 || key.macKey !== null) {
    if (key.macKey === null || parsed.encType !== 2 || !parsed.mac) throw new DecryptionError("MAC missing");
    if (!constantTimeEqual(state.mac(iv, parsed.data), parsed.mac)) throw new DecryptionError("MAC mismatch");
  }
  try {
    return state.decrypt(iv, parsed.data);
  } catch {
    throw new DecryptionError("Decryption failed");
  }
}
