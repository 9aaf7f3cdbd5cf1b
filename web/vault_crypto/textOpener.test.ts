import { createCipheriv, createHmac, randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import { beforeAll, describe, expect, it } from "vitest";
import { KeyedCipherState } from "./keyedCipherState";
import { nativeEncrypt } from "./test/nativeCipher";
import { installTextOpener, textOpener, wipeTextOpener } from "./textOpener";

const module = new WebAssembly.Module(readFileSync(new URL("./text_open.wasm", import.meta.url)));
const key = new Uint8Array(randomBytes(64));
const otherKey = new Uint8Array(randomBytes(64));
const state = new KeyedCipherState(key.subarray(0, 32), key.subarray(32));
const otherState = new KeyedCipherState(otherKey.subarray(0, 32), otherKey.subarray(32));

const b64 = (bytes: Uint8Array) => Buffer.from(bytes).toString("base64");

/** A text of raw ciphertext bytes (no padding added) under a right MAC, so only what the test put in is wrong. */
function sealed(data: Uint8Array, iv = new Uint8Array(randomBytes(16))): string {
  const mac = createHmac("sha256", key.subarray(32)).update(iv).update(data).digest();
  return `2.${b64(iv)}|${b64(data)}|${b64(mac)}`;
}

function unpaddedBlocks(tail: number[]): Uint8Array {
  const block = new Uint8Array(32).fill(65);
  block.set(tail, 32 - tail.length);
  const iv = new Uint8Array(16);
  const cipher = createCipheriv("aes-256-cbc", key.subarray(0, 32), iv).setAutoPadding(false);
  return new Uint8Array(Buffer.concat([cipher.update(block), cipher.final()]));
}

const valid = nativeEncrypt(key, "a password");
const [ivPart, dataPart, macPart] = valid.slice(2).split("|");
const unpad = (part: string) => part.replace(/=+$/, "");

// Every text the script's road takes or refuses, each a fault the module could get wrong on its own.
const texts: [string, string][] = [
  ...[0, 1, 15, 16, 17, 31, 32, 47, 48, 55, 56, 63, 64, 200, 1000, 40_000].map(
    (length) => [`a ${length}-byte plaintext`, nativeEncrypt(key, new Uint8Array(randomBytes(length)))] as [string, string],
  ),
  ["unpadded base64", `2.${unpad(ivPart)}|${unpad(dataPart)}|${unpad(macPart)}`],
  ["a MAC's unused last bits set", `2.${ivPart}|${dataPart}|${macPart.slice(0, 42)}${String.fromCharCode(macPart.charCodeAt(42) ^ 1)}=`],
  ["a wrong MAC", `2.${ivPart}|${dataPart}|${b64(new Uint8Array(32))}`],
  ["a changed data byte", `2.${ivPart}|${dataPart.slice(0, 5)}${dataPart[5] === "A" ? "B" : "A"}${dataPart.slice(6)}|${macPart}`],
  ["another key's text", nativeEncrypt(otherKey, "not this key's")],
  ["a short IV", sealed(new Uint8Array(16), new Uint8Array(12))],
  ["no data", sealed(new Uint8Array(0))],
  ["a partial block", sealed(new Uint8Array(randomBytes(20)))],
  ["a zero pad byte", sealed(unpaddedBlocks([0]))],
  ["a pad byte above 16", sealed(unpaddedBlocks(Array(17).fill(17)))],
  ["pad bytes that disagree", sealed(unpaddedBlocks([2, 3, 3]))],
  ["a whole block of padding", sealed(unpaddedBlocks(Array(16).fill(16)))],
  ["type 0", `0.${ivPart}|${dataPart}`],
  ["no type", valid.slice(2)],
  ["a missing part", `2.${ivPart}|${dataPart}`],
  ["a fourth part", `${valid}|${macPart}`],
  ["white space", `2.${ivPart}|${dataPart} |${macPart}`],
  ["a character outside base64", `2.${ivPart}|${dataPart.slice(0, -2)}-=|${macPart}`],
  ["a misplaced pad", `2.${ivPart}|=${dataPart.slice(1)}|${macPart}`],
  ["a data length no base64 has", `2.${ivPart}|${dataPart.slice(0, 5)}|${macPart}`],
  ["a character beyond ASCII", `2.${ivPart}|${dataPart.slice(0, -2)}é=|${macPart}`],
  ["too long for the module's buffers", nativeEncrypt(key, new Uint8Array(randomBytes(80_000)))],
  ["nothing", ""],
];

// The script's own answers, read before the module is installed.
const byScript = texts.map(([, text]) => state.openType2Text(text));

describe("the wasm text opener", () => {
  beforeAll(() => installTextOpener(module));

  it.each(texts.map(([name, text], i) => [name, text, i] as const))("answers %s as the script does", (_, text, i) => {
    expect(textOpener()).not.toBeNull();
    expect(state.openType2Text(text)).toEqual(byScript[i]);
  });

  it("opens texts of two keys in turn, and again after a wipe", () => {
    const mine = nativeEncrypt(key, "mine");
    const theirs = nativeEncrypt(otherKey, "theirs");
    for (let round = 0; round < 2; round++) {
      expect(Buffer.from(state.openType2Text(mine)!).toString()).toBe("mine");
      expect(Buffer.from(otherState.openType2Text(theirs)!).toString()).toBe("theirs");
      wipeTextOpener();
    }
  });
});

describe("the module's wipe", () => {
  // Two instances keyed and fed apart: once wiped, nothing of either key, text or plaintext may tell them apart.
  it("leaves nothing that depends on the key, the text or the plaintext", () => {
    const used = (bytes: Uint8Array, plaintext: string) => {
      const wasm = new WebAssembly.Instance(module).exports as unknown as {
        memory: WebAssembly.Memory;
        key_buffer(): number;
        text_buffer(): number;
        use_key(): void;
        open_text(length: number): number;
        wipe(): void;
      };
      const text = new TextEncoder().encode(nativeEncrypt(bytes, plaintext));
      new Uint8Array(wasm.memory.buffer, wasm.key_buffer(), 64).set(bytes);
      wasm.use_key();
      new Uint8Array(wasm.memory.buffer, wasm.text_buffer(), text.length).set(text);
      expect(wasm.open_text(text.length)).toBe(plaintext.length);
      expect(Buffer.from(wasm.memory.buffer).includes(plaintext)).toBe(true);
      wasm.wipe();
      return Buffer.from(wasm.memory.buffer);
    };
    const first = used(key, "the first secret, ".repeat(20));
    const second = used(otherKey, "another secret!!, ".repeat(20));
    expect(first.equals(second)).toBe(true);
  });
});
