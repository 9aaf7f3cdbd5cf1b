import { createCipheriv, createHmac, randomBytes } from "node:crypto";
import { describe, expect, it } from "vitest";
import { KeyedCipherState, writeBitLength } from "./keyedCipherState";
import { nativeEncrypt } from "./test/nativeCipher";
import { parseEncryptedString } from "./encryptedString";

const key = new Uint8Array(randomBytes(64));
const state = new KeyedCipherState(key.subarray(0, 32), key.subarray(32));

describe("KeyedCipherState agrees with OpenSSL", () => {
  // Around every block and padding boundary, and across several SHA-256 blocks.
  // The last is larger than the scratch space kept between calls.
  it.each([0, 1, 15, 16, 17, 31, 32, 39, 40, 47, 48, 55, 56, 63, 64, 65, 119, 120, 200, 1000, 200_000])(
    "decrypts and MACs a %i-byte plaintext",
    (length) => {
      const plaintext = new Uint8Array(randomBytes(length));
      const value = parseEncryptedString(nativeEncrypt(key, plaintext));
      expect(state.mac(value.iv!, value.data)).toEqual(value.mac);
      expect(state.decrypt(value.iv!, value.data)).toEqual(plaintext);
    },
  );

  it.each([0, 1, 15, 16, 17, 32, 1000])("encrypts a %i-byte plaintext as OpenSSL does", (length) => {
    const plaintext = new Uint8Array(randomBytes(length));
    const iv = new Uint8Array(randomBytes(16));
    const openssl = createCipheriv("aes-256-cbc", key.subarray(0, 32), iv);
    const expected = Buffer.concat([openssl.update(plaintext), openssl.final()]);
    expect(state.encrypt(iv, plaintext)).toEqual(new Uint8Array(expected));
  });

  it.each([
    [0, 0],
    [16, 0],
    [0, 48],
    [7, 100],
    [16, 48],
  ])("MACs parts of %i and %i bytes as one message", (a, b) => {
    const first = new Uint8Array(randomBytes(a));
    const second = new Uint8Array(randomBytes(b));
    const expected = createHmac("sha256", key.subarray(32)).update(first).update(second).digest();
    expect(state.mac(first, second)).toEqual(new Uint8Array(expected));
  });

  it("gives the same answers when used again (no state left behind)", () => {
    const value = parseEncryptedString(nativeEncrypt(key, "again"));
    const first = state.mac(value.iv!, value.data);
    state.mac(new Uint8Array(16), new Uint8Array(300));
    expect(state.mac(value.iv!, value.data)).toEqual(first);
  });
});

describe("KeyedCipherState refuses", () => {
  const value = parseEncryptedString(nativeEncrypt(key, "sixteen bytes!!!"));

  it.each([
    ["an empty ciphertext", value.iv!, new Uint8Array(0)],
    ["a partial block", value.iv!, value.data.subarray(0, 20)],
    ["a short IV", value.iv!.subarray(0, 8), value.data],
  ])("%s", (_, iv, data) => {
    expect(() => state.decrypt(iv, data)).toThrow();
  });

  // Whole blocks encrypted without padding, so their last bytes are what the test says.
  it.each([
    ["a zero pad byte", [0]],
    ["a pad byte above 16", [17]],
    ["pad bytes that disagree", [2, 3, 3]],
  ])("bad padding: %s", (_, tail) => {
    const block = new Uint8Array(16).fill(65);
    block.set(tail, 16 - tail.length);
    const iv = new Uint8Array(randomBytes(16));
    const cipher = createCipheriv("aes-256-cbc", key.subarray(0, 32), iv).setAutoPadding(false);
    const data = new Uint8Array(Buffer.concat([cipher.update(block), cipher.final()]));
    expect(() => state.decrypt(iv, data)).toThrow("Bad padding");
  });

  it("a MAC without a MAC key", () => {
    expect(() => new KeyedCipherState(key.subarray(0, 32), null).mac(value.iv!, value.data)).toThrow();
  });
});

describe("the closing length of the MAC's SHA-256", () => {
  // 512 MiB is the first length whose bit count needs more than 32 bits.
  it.each([0, 64, 2 ** 29 - 1, 2 ** 29, 2 ** 29 + 80, 2 ** 32 + 7, 2 ** 40 + 3])("is the 64-bit bit count of %i bytes", (byteCount) => {
    const bytes = new Uint8Array(10).fill(0xee);
    writeBitLength(bytes, 1, byteCount);
    const expected = new Uint8Array(8);
    new DataView(expected.buffer).setBigUint64(0, BigInt(byteCount) * 8n);
    expect(bytes.subarray(1, 9)).toEqual(expected);
    expect([bytes[0], bytes[9]]).toEqual([0xee, 0xee]);
  });
});
