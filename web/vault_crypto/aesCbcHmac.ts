// AES-256-CBC encryption and HMAC-SHA256 computed synchronously on the script
// thread (audited @noble libraries); decryption, the bulk of the work, goes
// through keyedCipherState. A sync decrypts tens of thousands of values of a
// few dozen bytes each; the Web Cryptography API costs a round trip per call,
// which made a vault of 50,000 items several times slower than this.
import { cbc } from "@noble/ciphers/aes.js";
import { hmac } from "@noble/hashes/hmac.js";
import { sha256 } from "@noble/hashes/sha2.js";

/** `dst`, when given, takes the ciphertext: 4-byte aligned and of the padded length. */
export function aes256CbcEncryptSync(plaintext: Uint8Array, iv: Uint8Array, key: Uint8Array, dst?: Uint8Array): Uint8Array {
  return cbc(key, iv).encrypt(plaintext, dst);
}

/** An HMAC-SHA256 fed piece by piece. */
export interface HmacStream {
  update(part: Uint8Array): HmacStream;
  digest(): Uint8Array;
}

export function hmacSha256Stream(key: Uint8Array): HmacStream {
  return hmac.create(sha256, key);
}

/** HMAC-SHA256 of the parts concatenated in order. */
export function hmacSha256Sync(key: Uint8Array, ...parts: Uint8Array[]): Uint8Array {
  const mac = hmac.create(sha256, key);
  for (const part of parts) mac.update(part);
  return mac.digest();
}

export function sha256Sync(data: Uint8Array): Uint8Array {
  return sha256(data);
}
