import { DecryptionError } from "./decryptionError";
import { toBase64 } from "../bytes";
import { parseEncryptedString } from "./encryptedString";
import { bufferSource } from "./primitives";

/** DER bytes of a 2048-bit RSA-OAEP (SHA-1) key pair: SPKI public half, PKCS#8 private half. */
export interface RsaKeyPair {
  publicKey: Uint8Array;
  privateKey: Uint8Array;
}

function subtle(): SubtleCrypto {
  return globalThis.crypto.subtle;
}

export async function generateRsaKeyPair(): Promise<RsaKeyPair> {
  const pair = await subtle().generateKey(
    { name: "RSA-OAEP", modulusLength: 2048, publicExponent: new Uint8Array([1, 0, 1]), hash: "SHA-1" },
    true,
    ["encrypt", "decrypt"],
  );
  return {
    publicKey: new Uint8Array(await subtle().exportKey("spki", pair.publicKey)),
    privateKey: new Uint8Array(await subtle().exportKey("pkcs8", pair.privateKey)),
  };
}

export async function rsaEncrypt(plaintext: Uint8Array, publicKey: Uint8Array): Promise<string> {
  const key = await subtle().importKey("spki", bufferSource(publicKey), { name: "RSA-OAEP", hash: "SHA-1" }, false, ["encrypt"]);
  const data = new Uint8Array(await subtle().encrypt({ name: "RSA-OAEP" }, key, bufferSource(plaintext)));
  return `4.${toBase64(data)}`;
}

/**
 * The plaintext at its known `length` (the caller names it: 64 for an
 * organisation key). Types 4 and 6 use OAEP with SHA-1, 3 and 5 with SHA-256;
 * the MAC part of 5 and 6 plays no part.
 */
export async function rsaDecrypt(text: string, privateKey: Uint8Array, length: number): Promise<Uint8Array> {
  return rsaDecryptor(privateKey)(text, length);
}

/**
 * `rsaDecrypt` under one private key for many values: the key is imported
 * once for each hash (an account may belong to thousands of organisations).
 */
export function rsaDecryptor(privateKey: Uint8Array): (text: string, length: number) => Promise<Uint8Array> {
  const imported = new Map<string, Promise<CryptoKey>>();
  return async (text, length) => {
    const value = parseEncryptedString(text);
    let hash: "SHA-1" | "SHA-256";
    if (value.encType === 4 || value.encType === 6) hash = "SHA-1";
    else if (value.encType === 3 || value.encType === 5) hash = "SHA-256";
    else throw new DecryptionError("Not an RSA-encrypted value");
    let key = imported.get(hash);
    if (!key) {
      key = subtle().importKey("pkcs8", bufferSource(privateKey), { name: "RSA-OAEP", hash }, false, ["decrypt"]);
      imported.set(hash, key);
    }
    return atLength(new Uint8Array(await subtle().decrypt({ name: "RSA-OAEP" }, await key, bufferSource(value.data))), length);
  };
}

/**
 * WebKitGTK's RSA-OAEP decryption drops the plaintext's leading zero bytes
 * without a word (one organisation key in 256 starts with one), so they are
 * put back here. A longer plaintext is not what the caller expects, and is
 * refused rather than cut.
 */
function atLength(plaintext: Uint8Array, length: number): Uint8Array {
  if (plaintext.length === length) return plaintext;
  if (plaintext.length > length) throw new DecryptionError(`The decrypted value is ${plaintext.length} bytes, not ${length}`);
  const whole = new Uint8Array(length);
  whole.set(plaintext, length - plaintext.length);
  return whole;
}

export async function publicKeyFromPrivate(privateKey: Uint8Array): Promise<Uint8Array> {
  const algorithm = { name: "RSA-OAEP", hash: "SHA-1" };
  const key = await subtle().importKey("pkcs8", bufferSource(privateKey), algorithm, true, ["decrypt"]);
  const jwk = await subtle().exportKey("jwk", key);
  const publicJwk: JsonWebKey = { kty: jwk.kty, n: jwk.n, e: jwk.e, alg: jwk.alg };
  const publicKey = await subtle().importKey("jwk", publicJwk, algorithm, true, ["encrypt"]);
  return new Uint8Array(await subtle().exportKey("spki", publicKey));
}
