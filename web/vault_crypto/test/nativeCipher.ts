// Reference encryption with Node's own crypto module (OpenSSL), kept apart
// from the code under test, for fixtures, known answers and the benchmark.
import { createCipheriv, createDecipheriv, createHmac, randomBytes, timingSafeEqual } from "node:crypto";

/** A type 2 encrypted-string text of the plaintext under a 64-byte key. */
export function nativeEncrypt(key: Uint8Array, plaintext: string | Uint8Array, iv: Uint8Array = randomBytes(16)): string {
  const cipher = createCipheriv("aes-256-cbc", key.subarray(0, 32), iv);
  const data = Buffer.concat([cipher.update(plaintext), cipher.final()]);
  const mac = createHmac("sha256", key.subarray(32, 64)).update(iv).update(data).digest();
  return `2.${Buffer.from(iv).toString("base64")}|${data.toString("base64")}|${mac.toString("base64")}`;
}

/** A type 0 text (no MAC) under a 32-byte key. */
export function nativeEncryptType0(key: Uint8Array, plaintext: string | Uint8Array, iv: Uint8Array = randomBytes(16)): string {
  const cipher = createCipheriv("aes-256-cbc", key, iv);
  const data = Buffer.concat([cipher.update(plaintext), cipher.final()]);
  return `0.${Buffer.from(iv).toString("base64")}|${data.toString("base64")}`;
}

/** Verifies and decrypts a type 2 text; the native reference of the benchmark. */
export function nativeDecrypt(key: Uint8Array, text: string): Buffer {
  const [iv, data, mac] = text
    .slice(2)
    .split("|")
    .map((part) => Buffer.from(part, "base64"));
  const expected = createHmac("sha256", key.subarray(32, 64)).update(iv).update(data).digest();
  if (!timingSafeEqual(expected, mac)) throw new Error("MAC mismatch");
  const decipher = createDecipheriv("aes-256-cbc", key.subarray(0, 32), iv);
  return Buffer.concat([decipher.update(data), decipher.final()]);
}
