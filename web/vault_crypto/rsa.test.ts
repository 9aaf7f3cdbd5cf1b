import { constants, createPrivateKey, createPublicKey, privateDecrypt, publicEncrypt } from "node:crypto";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { fromBase64 } from "../bytes";
import { DecryptionError, generateRsaKeyPair, publicKeyFromPrivate, rsaDecrypt, rsaDecryptor, rsaEncrypt } from "./index";
import type { RsaKeyPair } from "./rsa";

describe("RSA-OAEP", () => {
  let pair: RsaKeyPair;
  const secret = new Uint8Array(64).map((_, i) => i * 3);
  const nodeEncrypt = (hash: "sha1" | "sha256") =>
    publicEncrypt(
      {
        key: createPublicKey({ key: Buffer.from(pair.publicKey), format: "der", type: "spki" }),
        oaepHash: hash,
        padding: constants.RSA_PKCS1_OAEP_PADDING,
      },
      secret,
    ).toString("base64");

  beforeAll(async () => {
    pair = await generateRsaKeyPair();
  });

  it("generates a 2048-bit key with exponent 65537 as SPKI and PKCS#8", () => {
    const details = createPrivateKey({ key: Buffer.from(pair.privateKey), format: "der", type: "pkcs8" }).asymmetricKeyDetails;
    expect(details?.modulusLength).toBe(2048);
    expect(details?.publicExponent).toBe(65537n);
  });

  it("derives the public key byte for byte from the private key", async () => {
    expect(await publicKeyFromPrivate(pair.privateKey)).toEqual(pair.publicKey);
  });

  it("encrypts to a type 4 text that OAEP with SHA-1 opens", async () => {
    const text = await rsaEncrypt(secret, pair.publicKey);
    expect(text.startsWith("4.")).toBe(true);
    const data = fromBase64(text.slice(2));
    expect(data).toHaveLength(256);
    const key = createPrivateKey({ key: Buffer.from(pair.privateKey), format: "der", type: "pkcs8" });
    expect(new Uint8Array(privateDecrypt({ key, oaepHash: "sha1" }, data))).toEqual(secret);
    expect(await rsaDecrypt(text, pair.privateKey, 64)).toEqual(secret);
  });

  it.each([
    ["3", "sha256", ""],
    ["4", "sha1", ""],
    ["5", "sha256", "|AAAA"],
    ["6", "sha1", "|bm90IGEgcmVhbCBtYWM="],
  ] as const)("decrypts type %s (OAEP %s), ignoring any MAC part", async (type, hash, macPart) => {
    expect(await rsaDecrypt(`${type}.${nodeEncrypt(hash)}${macPart}`, pair.privateKey, 64)).toEqual(secret);
  });

  it("opens values of either hash one after another under one imported key", async () => {
    const open = rsaDecryptor(pair.privateKey);
    for (const text of [`4.${nodeEncrypt("sha1")}`, `3.${nodeEncrypt("sha256")}`, `6.${nodeEncrypt("sha1")}|AAAA`]) {
      expect(await open(text, 64)).toEqual(secret);
    }
  });

  it("refuses a symmetric value as not RSA-encrypted", async () => {
    const error = await rsaDecrypt("2.AAAA|AAAA|AAAA", pair.privateKey, 64).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(DecryptionError);
    expect((error as Error).message).toBe("Not an RSA-encrypted value");
  });

  it("passes the platform's error on for a value under the wrong hash", async () => {
    await expect(rsaDecrypt(`4.${nodeEncrypt("sha256")}`, pair.privateKey, 64)).rejects.toThrow();
  });

  describe("at the plaintext's known length", () => {
    afterEach(() => vi.restoreAllMocks());

    // WebKitGTK's engine hands the plaintext back without its leading zero
    // bytes; Node's keeps them, so the window's engine is stood in for here.
    const likeWebKit = () => {
      const decrypt = globalThis.crypto.subtle.decrypt.bind(globalThis.crypto.subtle);
      vi.spyOn(globalThis.crypto.subtle, "decrypt").mockImplementation(async (...args) => {
        const whole = new Uint8Array(await decrypt(...args));
        const first = whole.findIndex((byte) => byte !== 0);
        return whole.slice(first === -1 ? whole.length : first).buffer;
      });
    };
    const ledByZeros = (zeros: number) => new Uint8Array(64).map((_, i) => (i < zeros ? 0 : i + 1));

    it.each([
      ["Node's", 0],
      ["Node's", 1],
      ["Node's", 2],
      ["WebKit's", 0],
      ["WebKit's", 1],
      ["WebKit's", 2],
    ] as const)("under %s engine, a key led by %i zero bytes comes back whole", async (engine, zeros) => {
      const key = ledByZeros(zeros);
      const text = await rsaEncrypt(key, pair.publicKey);
      if (engine === "WebKit's") likeWebKit();
      expect(await rsaDecrypt(text, pair.privateKey, 64)).toEqual(key);
    });

    it("refuses a plaintext longer than the length named, rather than cutting it", async () => {
      const error = await rsaDecrypt(await rsaEncrypt(ledByZeros(1), pair.publicKey), pair.privateKey, 32).catch((e: unknown) => e);
      expect(error).toBeInstanceOf(DecryptionError);
      expect((error as Error).message).toBe("The decrypted value is 64 bytes, not 32");
    });
  });
});
