// Thin wrappers over the platform's Web Cryptography API. Every key is
// imported for the single call as a non-extractable raw key and dropped.

export type HashName = "SHA-1" | "SHA-256" | "SHA-512";

const SHA256_LENGTH = 32;

function subtle(): SubtleCrypto {
  return globalThis.crypto.subtle;
}

// The platform's typings want ArrayBuffer-backed views; ours always are.
export function bufferSource(bytes: Uint8Array): Uint8Array<ArrayBuffer> {
  return bytes as Uint8Array<ArrayBuffer>;
}

export async function sha1(data: Uint8Array): Promise<Uint8Array> {
  return new Uint8Array(await subtle().digest("SHA-1", bufferSource(data)));
}

export async function sha256(data: Uint8Array): Promise<Uint8Array> {
  return new Uint8Array(await subtle().digest("SHA-256", bufferSource(data)));
}

export async function hmac(key: Uint8Array, data: Uint8Array, hash: HashName = "SHA-256"): Promise<Uint8Array> {
  const cryptoKey = await subtle().importKey("raw", bufferSource(key), { name: "HMAC", hash }, false, ["sign"]);
  return new Uint8Array(await subtle().sign("HMAC", cryptoKey, bufferSource(data)));
}

export async function pbkdf2Sha256(password: Uint8Array, salt: Uint8Array, iterations: number, length = 32): Promise<Uint8Array> {
  const cryptoKey = await subtle().importKey("raw", bufferSource(password), "PBKDF2", false, ["deriveBits"]);
  const bits = await subtle().deriveBits({ name: "PBKDF2", hash: "SHA-256", salt: bufferSource(salt), iterations }, cryptoKey, length * 8);
  return new Uint8Array(bits);
}

/** HKDF-Expand (RFC 5869 2.3) with HMAC-SHA256; the key is used as the PRK directly. */
export async function hkdfExpand(prk: Uint8Array, info: Uint8Array, length: number): Promise<Uint8Array> {
  const blocks = Math.ceil(length / SHA256_LENGTH);
  const out = new Uint8Array(blocks * SHA256_LENGTH);
  let previous = new Uint8Array(0);
  for (let i = 1; i <= blocks; i++) {
    const input = new Uint8Array(previous.length + info.length + 1);
    input.set(previous, 0);
    input.set(info, previous.length);
    input[input.length - 1] = i;
    previous = new Uint8Array(await hmac(prk, input));
    out.set(previous, (i - 1) * SHA256_LENGTH);
  }
  return out.slice(0, length);
}

export async function hkdf(ikm: Uint8Array, salt: Uint8Array, info: Uint8Array, length: number): Promise<Uint8Array> {
  const cryptoKey = await subtle().importKey("raw", bufferSource(ikm), "HKDF", false, ["deriveBits"]);
  const bits = await subtle().deriveBits(
    { name: "HKDF", hash: "SHA-256", salt: bufferSource(salt), info: bufferSource(info) },
    cryptoKey,
    length * 8,
  );
  return new Uint8Array(bits);
}

export async function aesCbcEncrypt(plaintext: Uint8Array, iv: Uint8Array, key: Uint8Array): Promise<Uint8Array> {
  const cryptoKey = await subtle().importKey("raw", bufferSource(key), "AES-CBC", false, ["encrypt"]);
  return new Uint8Array(await subtle().encrypt({ name: "AES-CBC", iv: bufferSource(iv) }, cryptoKey, bufferSource(plaintext)));
}

export async function aesCbcDecrypt(ciphertext: Uint8Array, iv: Uint8Array, key: Uint8Array): Promise<Uint8Array> {
  const cryptoKey = await subtle().importKey("raw", bufferSource(key), "AES-CBC", false, ["decrypt"]);
  return new Uint8Array(await subtle().decrypt({ name: "AES-CBC", iv: bufferSource(iv) }, cryptoKey, bufferSource(ciphertext)));
}

/** Compares in time independent of where the arrays differ; the length is not secret. */
export function constantTimeEqual(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= a[i] ^ b[i];
  return diff === 0;
}
