import { createCipheriv, createDecipheriv, createHmac } from "node:crypto";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fromBase64, toBase64, utf8Encode } from "../bytes";
import {
  decryptBytes,
  decryptFile,
  decryptText,
  DecryptionError,
  encryptBytes,
  encryptFile,
  encryptFileAsBlob,
  encryptFileInPieces,
  encryptText,
  parseEncryptedString,
  serializeEncryptedString,
  SymmetricKey,
} from "./index";
import { nativeDecrypt, nativeEncrypt, nativeEncryptType0 } from "./test/nativeCipher";

const key64 = new Uint8Array(64).map((_, i) => i + 1);
const key32 = new Uint8Array(32).map((_, i) => 200 - i);
const fullKey = new SymmetricKey(key64);
const legacyKey = new SymmetricKey(key32);
const iv = new Uint8Array(16).fill(7);

async function rejection(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error("expected a failure");
}

describe("SymmetricKey", () => {
  it("splits a 64-byte key into AES and MAC keys of type 2", () => {
    expect(fullKey.encType).toBe(2);
    expect(fullKey.encKey).toEqual(key64.slice(0, 32));
    expect(fullKey.macKey).toEqual(key64.slice(32));
    expect(fullKey.toB64()).toHaveLength(88);
    expect(SymmetricKey.fromB64(fullKey.toB64()).key).toEqual(key64);
  });

  it("treats a 32-byte key as type 0 without MAC key", () => {
    expect(legacyKey.encType).toBe(0);
    expect(legacyKey.macKey).toBeNull();
  });

  it.each([16, 48, 0])("refuses %i bytes", (length) => {
    expect(() => new SymmetricKey(new Uint8Array(length))).toThrow(`Unsupported key length ${length}`);
  });

  it("generates distinct 64-byte keys and keeps its own copy", () => {
    const source = new Uint8Array(64);
    const key = new SymmetricKey(source);
    source[0] = 1;
    expect(key.key[0]).toBe(0);
    expect(SymmetricKey.generate().key).toHaveLength(64);
    expect(SymmetricKey.generate().toB64()).not.toBe(SymmetricKey.generate().toB64());
  });
});

describe("encrypted-string text form", () => {
  const b = (n: number) => toBase64(new Uint8Array(n).fill(n));

  it.each([
    [`0.${b(16)}|${b(32)}`, 0, true, false],
    [`2.${b(16)}|${b(32)}|${b(32)}`, 2, true, true],
    [`${b(16)}|${b(32)}|${b(32)}`, 1, true, true],
    [`${b(16)}|${b(32)}`, 0, true, false],
    [`3.${b(256)}`, 3, false, false],
    [`4.${b(256)}`, 4, false, false],
    [`5.${b(256)}|${b(32)}`, 5, false, true],
    [`6.${b(256)}|${b(32)}`, 6, false, true],
  ])("parses %s as type %i", (text, encType, hasIv, hasMac) => {
    const value = parseEncryptedString(text);
    expect(value.encType).toBe(encType);
    expect(value.iv !== undefined).toBe(hasIv);
    expect(value.mac !== undefined).toBe(hasMac);
  });

  it.each([
    ["7.xyz", "Unsupported encryption type 7"],
    ["x.abc", "Unsupported encryption type x"],
    [`2.${b(16)}|${b(32)}`, "must have 3 parts"],
    [`2.${b(16)}|${b(32)}|${b(32)}|${b(32)}`, "must have 3 parts"],
    [`0.${b(16)}`, "must have 2 parts"],
    [`4.${b(256)}|${b(32)}`, "must have 1 parts"],
    [`6.${b(256)}`, "must have 2 parts"],
    ["2.!!|AAAA|AAAA", "Invalid base64"],
  ])("refuses %s with %j, not as a DecryptionError", (text, message) => {
    let error: unknown;
    try {
      parseEncryptedString(text);
    } catch (e) {
      error = e;
    }
    expect(error).toBeInstanceOf(Error);
    expect(error).not.toBeInstanceOf(DecryptionError);
    expect((error as Error).message).toContain(message);
  });

  it.each([`0.${b(16)}|${b(32)}`, `2.${b(16)}|${b(32)}|${b(32)}`, `4.${b(256)}`])("serialises %s back unchanged", (text) => {
    expect(serializeEncryptedString(parseEncryptedString(text))).toBe(text);
  });
});

describe("encrypt and decrypt", () => {
  it("a 64-byte key gives type 2 with a 32-byte MAC that Node's crypto verifies", async () => {
    const value = await encryptBytes(utf8Encode("secret"), fullKey);
    expect(value.encType).toBe(2);
    expect(value.iv).toHaveLength(16);
    expect(value.mac).toHaveLength(32);
    const decipher = createDecipheriv("aes-256-cbc", key64.subarray(0, 32), value.iv!);
    expect(Buffer.concat([decipher.update(value.data), decipher.final()]).toString()).toBe("secret");
  });

  it("a 32-byte key gives a two-part type 0 text", async () => {
    const text = await encryptText("legacy", legacyKey);
    expect(text.startsWith("0.")).toBe(true);
    expect(text.slice(2).split("|")).toHaveLength(2);
    expect(await decryptText(text, legacyKey)).toBe("legacy");
  });

  it("empty text is one block of padding and decrypts to empty text", async () => {
    const value = await encryptBytes(new Uint8Array(0), fullKey);
    expect(value.data).toHaveLength(16);
    expect(await decryptText(serializeEncryptedString(value), fullKey)).toBe("");
  });

  it("every encryption draws a fresh IV", async () => {
    expect(await encryptText("same", fullKey)).not.toBe(await encryptText("same", fullKey));
  });

  it.each(["", "hello", "x".repeat(16), "ünïcødé ✓ 🔑", "a\nb|c.d"])("reads Node's type 2 and type 0 values of %j", async (plain) => {
    expect(await decryptText(nativeEncrypt(key64, plain), fullKey)).toBe(plain);
    expect(await decryptText(nativeEncryptType0(key32, plain), legacyKey)).toBe(plain);
  });

  it("decrypts a fixed type 2 vector made with the OpenSSL command line", async () => {
    const text = "2.BwcHBwcHBwcHBwcHBwcHBw==|tAT3LiF2IYKgEmsg9N9zdg==|oTxEnkXjppNTi09i7buGFpLCUJpeOd6XJRo3juPKQ9E=";
    expect(await decryptText(text, fullKey)).toBe("fixed vector");
  });
});

describe("decryption failures", () => {
  const good = nativeEncrypt(key64, "tamper me", iv);
  const flip = (text: string, part: number) => {
    const [head, ...rest] = text.split(".");
    const parts = rest.join(".").split("|");
    const raw = fromBase64(parts[part]);
    raw[0] ^= 1;
    parts[part] = toBase64(raw);
    return `${head}.${parts.join("|")}`;
  };
  const noPrefix = good.slice(2);
  const ivAndData = noPrefix.split("|").slice(0, 2).join("|");

  it.each([
    ["a flipped IV bit", flip(good, 0), fullKey, "MAC mismatch"],
    ["a flipped data bit", flip(good, 1), fullKey, "MAC mismatch"],
    ["a flipped MAC bit", flip(good, 2), fullKey, "MAC mismatch"],
    ["the wrong key", good, new SymmetricKey(new Uint8Array(64)), "MAC mismatch"],
    ["type 2 under a 32-byte key", good, legacyKey, "MAC missing"],
    ["type 0 under a 64-byte key (a stripped MAC)", `0.${ivAndData}`, fullKey, "MAC missing"],
    ["an untyped two-part value under a 64-byte key", ivAndData, fullKey, "MAC missing"],
    ["an untyped three-part value (type 1)", noPrefix, fullKey, "Unexpected encryption type 1"],
    ["an RSA value", "4.AAAA", fullKey, "Unexpected encryption type 4"],
    // Without a MAC only the padding can tell a wrong key, and one random IV in about 256 would
    // make it look right: this IV makes a block whose padding does not.
    ["a type 0 value under the wrong key", nativeEncryptType0(key32, "x", iv), new SymmetricKey(new Uint8Array(32)), "Decryption failed"],
    ["a type 0 value cut short", `0.${toBase64(iv)}|${toBase64(new Uint8Array(15))}`, legacyKey, "Decryption failed"],
  ])("%s fails with %j", async (_case, value, key, message) => {
    const error = await rejection(decryptBytes(value, key));
    expect(error).toBeInstanceOf(DecryptionError);
    expect((error as Error).message).toBe(message);
  });

  it("an untyped two-part value under a 32-byte key decrypts without a MAC check", async () => {
    expect(await decryptText(nativeEncryptType0(key32, "old").slice(2), legacyKey)).toBe("old");
  });

  it("checks the MAC before any AES step", async () => {
    // Data that is not a whole block would fail AES with "Decryption failed"; the MAC check comes first.
    const value = { encType: 2, iv, data: new Uint8Array(5), mac: new Uint8Array(32) };
    expect(((await rejection(decryptBytes(value, fullKey))) as Error).message).toBe("MAC mismatch");
    const text = serializeEncryptedString(value);
    expect(((await rejection(decryptBytes(text, fullKey))) as Error).message).toBe("MAC mismatch");
  });

  it('a right MAC over a block with bad padding fails with "Decryption failed"', async () => {
    const block = new Uint8Array(16); // last byte 0: no valid PKCS#7 padding
    const cipher = createCipheriv("aes-256-cbc", key64.subarray(0, 32), iv).setAutoPadding(false);
    const data = Buffer.concat([cipher.update(block), cipher.final()]);
    const mac = createHmac("sha256", key64.subarray(32)).update(iv).update(data).digest();
    const text = serializeEncryptedString({ encType: 2, iv, data, mac });
    const error = await rejection(decryptBytes(text, fullKey));
    expect(error).toBeInstanceOf(DecryptionError);
    expect((error as Error).message).toBe("Decryption failed");
  });
});

describe("every text form of a sound value reads alike", () => {
  const text = nativeEncrypt(key64, "same value");
  const [head, data, mac] = text.split("|");

  it.each([
    ["padded base64", text],
    ["unpadded base64", text.replace(/=/g, "")],
    ["white space inside a part", `${head.slice(0, 6)} ${head.slice(6)}|${data.slice(0, 4)}\n${data.slice(4)}|${mac}`],
  ])("%s", async (_case, form) => {
    expect(await decryptText(form, fullKey)).toBe("same value");
  });

  it("a value larger than the scratch space of the common path", async () => {
    const long = "long value ".repeat(10_000);
    expect(await decryptText(nativeEncrypt(key64, long), fullKey)).toBe(long);
  });
});

describe("encrypted files", () => {
  const content = new Uint8Array(1000).map((_, i) => i & 0xff);

  it.each([
    ["64-byte", fullKey, 1 + 16 + 32],
    ["32-byte", legacyKey, 1 + 16],
  ])("a %s key gives the header and then the ciphertext", async (_name, key, header) => {
    const file = await encryptFile(content, key);
    expect(file[0]).toBe(key.encType);
    expect(file.length).toBe(header + 1008);
    expect(await decryptFile(file, key)).toEqual(content);
  });

  it.each([0, 15, 16, 33])("lays out a file of %d bytes, given at an odd offset, as Node's crypto reads it", async (length) => {
    const bytes = new Uint8Array(length + 1).map((_, i) => (i * 7) & 0xff).subarray(1);
    const file = await encryptFile(bytes, fullKey);
    const data = Buffer.from(file.subarray(49)).toString("base64");
    const text = `2.${Buffer.from(file.subarray(1, 17)).toString("base64")}|${data}|${Buffer.from(file.subarray(17, 49)).toString("base64")}`;
    expect(nativeDecrypt(key64, text)).toEqual(Buffer.from(bytes));
  });

  it.each([0, 15, 4 * 1_048_576, 4 * 1_048_576 + 1, 8 * 1_048_576, 8 * 1_048_576 + 17])(
    "encrypts a file of %d bytes piece by piece into a Blob that Node's crypto reads",
    async (length) => {
      const bytes = new Uint8Array(length).map((_, i) => (i * 31 + (i >> 12)) & 0xff);
      const file = new Uint8Array(await (await encryptFileAsBlob(new Blob([bytes]), fullKey)).arrayBuffer());
      expect(file[0]).toBe(2);
      const part = (from: number, to?: number) => Buffer.from(file.subarray(from, to)).toString("base64");
      expect(Buffer.compare(nativeDecrypt(key64, `2.${part(1, 17)}|${part(49)}|${part(17, 49)}`), bytes)).toBe(0);
    },
  );

  const piecesOf = async (source: { pieces(): AsyncIterable<Uint8Array> }) => {
    const pieces: Uint8Array[] = [];
    for await (const piece of source.pieces()) pieces.push(piece.slice());
    return pieces;
  };

  it.each([0, 15, 4 * 1_048_576, 8 * 1_048_576 + 17])(
    "encrypts a file of %d bytes in pieces that Node's crypto reads, the same bytes at every read",
    async (length) => {
      const bytes = new Uint8Array(length).map((_, i) => (i * 31 + (i >> 12)) & 0xff);
      const encrypted = await encryptFileInPieces(new Blob([bytes]), fullKey);
      const file = Buffer.concat(await piecesOf(encrypted));
      expect(file.length).toBe(encrypted.size);
      const part = (from: number, to?: number) => file.subarray(from, to).toString("base64");
      expect(Buffer.compare(nativeDecrypt(key64, `2.${part(1, 17)}|${part(49)}|${part(17, 49)}`), bytes)).toBe(0);
      expect(Buffer.compare(Buffer.concat(await piecesOf(encrypted)), file)).toBe(0);
    },
  );

  it("fails a read of a file that changed after its MAC was made, before its last piece", async () => {
    const bytes = new Uint8Array(8 * 1_048_576 + 17).map((_, i) => i & 0xff);
    let changed = false;
    const source = {
      size: bytes.length,
      slice: (start: number, end: number) =>
        new Blob([changed ? bytes.map((b) => b ^ 1).subarray(start, end) : bytes.subarray(start, end)]),
    } as unknown as Blob;
    const encrypted = await encryptFileInPieces(source, fullKey);
    changed = true;
    const given: number[] = [];
    const reading = (async () => {
      for await (const piece of encrypted.pieces()) given.push(piece.length);
    })();
    await expect(reading).rejects.toThrow("The file changed while it was being sent");
    // The head and the pieces before the last: never the whole of it.
    expect(given.reduce((n, length) => n + length, 0)).toBeLessThan(encrypted.size);
  });

  describe("with the MAC in a worker", () => {
    const bytes = new Uint8Array(8 * 1_048_576 + 17).map((_, i) => (i * 13) & 0xff);
    const part = (file: Uint8Array, from: number, to?: number) => Buffer.from(file.subarray(from, to)).toString("base64");
    const opened = (file: Uint8Array) => nativeDecrypt(key64, `2.${part(file, 1, 17)}|${part(file, 49)}|${part(file, 17, 49)}`);

    // Stands in for the web view's worker: Node's HMAC over the parts posted, in order.
    function fakeWorker(behaviour: "works" | "fails") {
      let parts = 0;
      let ended = 0;
      class FakeWorker {
        onmessage: ((event: { data: unknown }) => void) | null = null;
        onerror: ((event: { message: string }) => void) | null = null;
        private mac: ReturnType<typeof createHmac> | null = null;
        postMessage(message: { key?: Uint8Array; part?: Uint8Array; digest?: true }, transfer: ArrayBuffer[] = []) {
          // A moved buffer is the worker's: the page may not see it again.
          const part = message.part ? new Uint8Array(message.part) : null;
          for (const buffer of transfer) structuredClone(buffer, { transfer: [buffer] });
          if (message.key) this.mac = createHmac("sha256", message.key);
          if (part) {
            parts++;
            this.mac!.update(part);
          }
          if (message.digest)
            setTimeout(() =>
              behaviour === "works"
                ? this.onmessage?.({ data: { ok: true, mac: new Uint8Array(this.mac!.digest()) } })
                : this.onerror?.({ message: "the worker script failed to load" }),
            );
        }
        terminate() {
          ended++;
        }
      }
      vi.stubGlobal("Worker", FakeWorker);
      return { parts: () => parts, ended: () => ended };
    }
    afterEach(() => vi.unstubAllGlobals());

    it("gives the file Node's crypto reads, every piece moved to the worker", async () => {
      const worker = fakeWorker("works");
      const file = new Uint8Array(await (await encryptFileAsBlob(new Blob([bytes]), fullKey)).arrayBuffer());
      expect(Buffer.compare(opened(file), Buffer.from(bytes))).toBe(0);
      // The IV, then three pieces.
      expect(worker.parts()).toBe(4);
      expect(worker.ended()).toBe(1);
    });

    it("fails with the file's own read error and ends the worker", async () => {
      const worker = fakeWorker("works");
      const source = new Blob([bytes]);
      let reads = 0;
      const unreadable = {
        size: source.size,
        slice: (start: number, end: number) => {
          if (++reads === 2) return { arrayBuffer: () => Promise.reject(new Error("The file was removed")) };
          return source.slice(start, end);
        },
      } as unknown as Blob;
      await expect(encryptFileAsBlob(unreadable, fullKey)).rejects.toThrow("The file was removed");
      expect(worker.ended()).toBe(1);
    });

    it("computes the MAC on the page when the worker fails", async () => {
      fakeWorker("fails");
      const file = new Uint8Array(await (await encryptFileAsBlob(new Blob([bytes]), fullKey)).arrayBuffer());
      expect(Buffer.compare(opened(file), Buffer.from(bytes))).toBe(0);
    });
  });

  it("reads a file laid out by Node's crypto", async () => {
    const [ivText, dataText, macText] = nativeEncrypt(key64, Buffer.from(content)).slice(2).split("|");
    const file = new Uint8Array([2, ...fromBase64(ivText), ...fromBase64(macText), ...fromBase64(dataText)]);
    expect(await decryptFile(file, fullKey)).toEqual(content);
  });

  it.each([
    ["first byte 1", new Uint8Array([1, ...new Uint8Array(64)]), "Unsupported file encryption type"],
    ["no bytes", new Uint8Array(0), "Unsupported file encryption type"],
    ["a truncated type 2 file", new Uint8Array([2, 1, 2, 3]), "MAC mismatch"],
  ])("%s fails with %j", async (_case, file, message) => {
    const error = await rejection(decryptFile(file, fullKey));
    expect(error).toBeInstanceOf(DecryptionError);
    expect((error as Error).message).toBe(message);
  });
});
