import { createHash, createHmac, createCipheriv, hkdfSync, pbkdf2Sync } from "node:crypto";
import { afterEach, describe, expect, it, vi } from "vitest";
import { aesCbcDecrypt, constantTimeEqual, hkdfExpand, hmac, randomInt, sha1, sha256 } from "./index";
import { concatBytes, fromBase64, fromBase64Url, toBase64, toBase64Url, toHex, utf8Decode, utf8Encode, utf8Length } from "../bytes";
import { aesCbcEncrypt, hkdf, pbkdf2Sha256 } from "./primitives";
import { randomIv } from "./random";

const bytes = (...values: number[]) => new Uint8Array(values);

describe("encodings", () => {
  it.each([
    [bytes(), ""],
    [bytes(0xfb, 0xff), "+/8="],
    [bytes(0x66), "Zg=="],
    [bytes(0x66, 0x6f, 0x6f), "Zm9v"],
  ])("base64 of %o is %s and back", (input, text) => {
    expect(toBase64(input)).toBe(text);
    expect(fromBase64(text)).toEqual(input);
  });

  it("base64url uses the URL alphabet without padding", () => {
    expect(toBase64Url(bytes(0xfb, 0xff))).toBe("-_8");
    expect(fromBase64Url("-_8")).toEqual(bytes(0xfb, 0xff));
  });

  it.each([
    ["Zm9v YmFy\n", "foobar"],
    ["Zg", "f"],
    ["Zm8", "fo"],
    ["\tZ g = =", "f"],
  ])("forgiving base64 reads %j", (text, expected) => {
    expect(utf8Decode(fromBase64(text))).toBe(expected);
  });

  it.each(["Z", "Zm9vY", "Zm9v!", "Zm=v", "Zg=", "Zg===", "Zé==", "Zm9v Z", "=Zm9", "Zm9v\u0100AAA"])("refuses %j", (text) => {
    expect(() => fromBase64(text)).toThrow();
  });

  it("matches Node's base64 on a large array converted in chunks", () => {
    const big = new Uint8Array(200_003).map((_, i) => (i * 31 + 7) & 0xff);
    expect(toBase64(big)).toBe(Buffer.from(big).toString("base64"));
    expect(fromBase64(toBase64(big))).toEqual(big);
  });

  it("hex, UTF-8 and concatenation", () => {
    expect(toHex(bytes(0x00, 0x0a, 0xff))).toBe("000aff");
    expect(utf8Encode("é€")).toEqual(bytes(0xc3, 0xa9, 0xe2, 0x82, 0xac));
    expect(utf8Decode(bytes(0x61, 0xff, 0x62))).toBe("a\ufffdb");
    expect(concatBytes(bytes(1), bytes(), bytes(2, 3))).toEqual(bytes(1, 2, 3));
  });
});

describe("randomInt", () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    [5, 5, 5],
    [7, 3, 7],
  ])("bounds %i and %i give %i without drawing", (min, max, expected) => {
    const spy = vi.spyOn(globalThis.crypto, "getRandomValues");
    expect(randomInt(min, max)).toBe(expected);
    expect(spy).not.toHaveBeenCalled();
  });

  it("rejects draws at or above the largest multiple of the range", () => {
    // n = 3: limit = 4294967295, so 4294967295 is redrawn and 10 gives 10 mod 3.
    const draws = [4294967295, 10];
    vi.spyOn(globalThis.crypto, "getRandomValues").mockImplementation((array) => {
      (array as Uint32Array)[0] = draws.shift()!;
      return array;
    });
    expect(randomInt(0, 2)).toBe(1);
    expect(draws).toHaveLength(0);
  });

  it("covers 0-35 evenly and never leaves it", () => {
    const counts = new Array(36).fill(0);
    for (let i = 0; i < 36_000; i++) counts[randomInt(0, 35)]++;
    expect(counts.reduce((a, b) => a + b, 0)).toBe(36_000);
    // Expected 1000 each; 6 standard deviations is about 190.
    for (const count of counts) expect(Math.abs(count - 1000)).toBeLessThan(190);
  });

  it.each([
    [0, 2 ** 32],
    [0.5, 3],
    [0, Number.NaN],
    [0, Infinity],
  ])("refuses a range it cannot draw from (%d, %d)", (min, max) => {
    expect(() => randomInt(min, max)).toThrow(RangeError);
  });

  it("draws from a full 32-bit range", () => {
    const value = randomInt(0, 2 ** 32 - 1);
    expect(value).toBeGreaterThanOrEqual(0);
    expect(value).toBeLessThan(2 ** 32);
  });
});

describe("utf8Length", () => {
  it.each(["", "plain ascii", "é", "€ and ü", "😀 pair", "lone \ud800 high", "lone \udc00 low", "end \ud83d"])(
    "agrees with the encoder on %j",
    (text) => {
      expect(utf8Length(text)).toBe(utf8Encode(text).length);
    },
  );
});

describe("randomIv", () => {
  afterEach(() => vi.restoreAllMocks());

  it("hands out many distinct IVs from few platform calls, none of them shared", () => {
    const spy = vi.spyOn(globalThis.crypto, "getRandomValues");
    const ivs = Array.from({ length: 1000 }, () => randomIv());
    expect(spy.mock.calls.length).toBeLessThanOrEqual(5);
    expect(new Set(ivs.map(toHex)).size).toBe(1000);
    expect(ivs.every((iv) => iv.length === 16 && iv.buffer.byteLength === 16)).toBe(true);
  });
});

describe("constantTimeEqual", () => {
  it.each([
    [bytes(), bytes(), true],
    [bytes(1, 2), bytes(1, 2), true],
    [bytes(1, 2), bytes(1, 3), false],
    [bytes(1, 2), bytes(1, 2, 3), false],
  ])("%o vs %o is %s", (a, b, expected) => {
    expect(constantTimeEqual(a, b)).toBe(expected);
  });
});

describe("platform primitives agree with Node's crypto", () => {
  const data = utf8Encode("The quick brown fox");
  const key = new Uint8Array(32).map((_, i) => i);

  it("hashes and HMACs", async () => {
    expect(await sha1(data)).toEqual(new Uint8Array(createHash("sha1").update(data).digest()));
    expect(await sha256(data)).toEqual(new Uint8Array(createHash("sha256").update(data).digest()));
    for (const [name, node] of [
      ["SHA-1", "sha1"],
      ["SHA-256", "sha256"],
      ["SHA-512", "sha512"],
    ] as const) {
      const mac = await hmac(key, data, name);
      expect(mac).toEqual(new Uint8Array(createHmac(node, key).update(data).digest()));
    }
    expect((await hmac(new Uint8Array(200), data)).length).toBe(32);
  });

  it("derives PBKDF2 and HKDF", async () => {
    expect(await pbkdf2Sha256(data, key, 1000, 48)).toEqual(new Uint8Array(pbkdf2Sync(data, key, 1000, 48, "sha256")));
    expect(await hkdf(key, utf8Encode("salt"), utf8Encode("info"), 64)).toEqual(
      new Uint8Array(hkdfSync("sha256", key, "salt", "info", 64)),
    );
  });

  it.each([32, 64, 20])("hkdfExpand of %i bytes is T(1) || T(2) cut to length", async (length) => {
    const info = utf8Encode("enc");
    const t1 = createHmac("sha256", key).update(info).update(bytes(1)).digest();
    const t2 = createHmac("sha256", key).update(t1).update(info).update(bytes(2)).digest();
    const expected = new Uint8Array(Buffer.concat([t1, t2]).subarray(0, length));
    expect(await hkdfExpand(key, info, length)).toEqual(expected);
  });

  it("AES-CBC pads to whole blocks and refuses bad padding", async () => {
    const iv = new Uint8Array(16).fill(9);
    const empty = await aesCbcEncrypt(new Uint8Array(0), iv, key);
    expect(empty.length).toBe(16);
    const native = createCipheriv("aes-256-cbc", key, iv);
    expect(empty).toEqual(new Uint8Array(Buffer.concat([native.update(Buffer.alloc(0)), native.final()])));
    const sealed = await aesCbcEncrypt(data, iv, key);
    expect(await aesCbcDecrypt(sealed, iv, key)).toEqual(data);
    await expect(aesCbcDecrypt(sealed.subarray(0, 15), iv, key)).rejects.toThrow();
    await expect(aesCbcDecrypt(sealed, iv, new Uint8Array(32))).rejects.toThrow();
  });
});
