// What a key needs to decrypt many small values, computed once per key: the
// AES-256 decryption key schedule and the HMAC-SHA256 states after the key
// pads. A sync decrypts several values under every key, each only a few
// blocks long, so redoing that work for each value cost about half the time.
// The AES rounds are the audited block function of @noble/ciphers; CBC
// chaining, PKCS#7 unpadding and the SHA-256 compression are here.
import { unsafe as aesBlock } from "@noble/ciphers/aes.js";
import { base64DataLength, decodeBase64Into } from "../bytes";
import { constantTimeEqual } from "./primitives";
import type { SymmetricKey } from "./symmetricKey";
import { type OpenerKey, textOpener, wipeTextOpener } from "./textOpener";

const BLOCK = 64;
const HMAC_LENGTH = 32;

const SHA256_ROUND_CONSTANTS = new Int32Array([
  0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be,
  0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa,
  0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85,
  0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3,
  0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f,
  0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
]);
const SHA256_INITIAL = new Int32Array([0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19]);

// Scratch space of the script thread; every call fills what it reads.
const schedule = new Int32Array(64);
const working = new Int32Array(8);
const MAX_SCRATCH = 64 * 1024;
let message = new Uint8Array(4 * BLOCK);
const textIv = new Uint8Array(16);
const textMac = new Uint8Array(HMAC_LENGTH);
const computedMac = new Uint8Array(HMAC_LENGTH);
let textData = new Uint8Array(256);

/** One SHA-256 compression of `bytes[offset..offset+64)` into `state`. */
function compress(state: Int32Array, bytes: Uint8Array, offset: number): void {
  const w = schedule;
  for (let i = 0, p = offset; i < 16; i++, p += 4) {
    w[i] = (bytes[p] << 24) | (bytes[p + 1] << 16) | (bytes[p + 2] << 8) | bytes[p + 3];
  }
  for (let i = 16; i < 64; i++) {
    const a = w[i - 15];
    const b = w[i - 2];
    const s0 = ((a >>> 7) | (a << 25)) ^ ((a >>> 18) | (a << 14)) ^ (a >>> 3);
    const s1 = ((b >>> 17) | (b << 15)) ^ ((b >>> 19) | (b << 13)) ^ (b >>> 10);
    w[i] = (w[i - 16] + s0 + w[i - 7] + s1) | 0;
  }
  let a = state[0];
  let b = state[1];
  let c = state[2];
  let d = state[3];
  let e = state[4];
  let f = state[5];
  let g = state[6];
  let h = state[7];
  for (let i = 0; i < 64; i++) {
    const s1 = ((e >>> 6) | (e << 26)) ^ ((e >>> 11) | (e << 21)) ^ ((e >>> 25) | (e << 7));
    const t1 = (h + s1 + ((e & f) ^ (~e & g)) + SHA256_ROUND_CONSTANTS[i] + w[i]) | 0;
    const s0 = ((a >>> 2) | (a << 30)) ^ ((a >>> 13) | (a << 19)) ^ ((a >>> 22) | (a << 10));
    const t2 = (s0 + ((a & b) ^ (a & c) ^ (b & c))) | 0;
    h = g;
    g = f;
    f = e;
    e = (d + t1) | 0;
    d = c;
    c = b;
    b = a;
    a = (t1 + t2) | 0;
  }
  state[0] = (state[0] + a) | 0;
  state[1] = (state[1] + b) | 0;
  state[2] = (state[2] + c) | 0;
  state[3] = (state[3] + d) | 0;
  state[4] = (state[4] + e) | 0;
  state[5] = (state[5] + f) | 0;
  state[6] = (state[6] + g) | 0;
  state[7] = (state[7] + h) | 0;
}

/**
 * SHA-256's closing length: the message's bit count as 64 bits, big-endian, at
 * `at`. Values of 512 MiB and more need the high word.
 */
export function writeBitLength(bytes: Uint8Array, at: number, byteCount: number): void {
  const high = Math.floor(byteCount / 0x20000000);
  const low = (byteCount * 8) % 0x100000000;
  for (let i = 0; i < 4; i++) {
    bytes[at + i] = high >>> (24 - 8 * i);
    bytes[at + 4 + i] = low >>> (24 - 8 * i);
  }
}

/**
 * Finishes a SHA-256 whose first block (a key pad) is already in `start`:
 * hashes the parts in order with the padding for `BLOCK` bytes before them.
 */
function finishAfterPad(start: Int32Array, first: Uint8Array, second: Uint8Array, out: Uint8Array): void {
  const length = first.length + second.length;
  const padded = (length + 9 + BLOCK - 1) & ~(BLOCK - 1);
  // The scratch grows for vault values, not for a whole attachment.
  if (message.length < padded && padded <= MAX_SCRATCH) message = new Uint8Array(padded);
  const bytes = message.length >= padded ? message : new Uint8Array(padded);
  bytes.set(first, 0);
  bytes.set(second, first.length);
  bytes[length] = 0x80;
  bytes.fill(0, length + 1, padded - 8);
  writeBitLength(bytes, padded - 8, BLOCK + length);
  const state = working;
  state.set(start);
  for (let offset = 0; offset < padded; offset += BLOCK) compress(state, bytes, offset);
  for (let i = 0; i < 8; i++) {
    const word = state[i];
    out[4 * i] = word >>> 24;
    out[4 * i + 1] = word >>> 16;
    out[4 * i + 2] = word >>> 8;
    out[4 * i + 3] = word;
  }
}

function padState(macKey: Uint8Array, xor: number): Int32Array {
  const pad = new Uint8Array(BLOCK);
  pad.set(macKey);
  for (let i = 0; i < BLOCK; i++) pad[i] ^= xor;
  const state = SHA256_INITIAL.slice();
  compress(state, pad, 0);
  pad.fill(0);
  return state;
}

/** Overwrites a key and what was made of it; the key cannot be used again. */
export function wipeKey(key: SymmetricKey): void {
  states.get(key)?.wipe();
  states.delete(key);
  key.wipe();
}

const EMPTY = new Uint8Array(0);

export class KeyedCipherState {
  private encryptionKeys: Uint32Array | null = null;
  private readonly decryptionKeys: Uint32Array;
  private readonly innerState: Int32Array | null;
  private readonly outerState: Int32Array | null;

  /** `macKey` is at most one block long (32 bytes for our keys). */
  constructor(
    private readonly encKey: Uint8Array,
    private readonly macKey: Uint8Array | null,
  ) {
    this.decryptionKeys = aesBlock.expandKeyDecLE(encKey);
    this.innerState = macKey ? padState(macKey, 0x36) : null;
    this.outerState = macKey ? padState(macKey, 0x5c) : null;
  }

  /** Overwrites the expanded keys and the MAC's padded states, and what the wasm opener made of them. */
  wipe(): void {
    if (this.opener) wipeTextOpener(this.opener);
    this.encryptionKeys?.fill(0);
    this.decryptionKeys.fill(0);
    this.innerState?.fill(0);
    this.outerState?.fill(0);
  }

  /** HMAC-SHA256 of iv followed by data; throws without a MAC key. */
  mac(iv: Uint8Array, data: Uint8Array, out = new Uint8Array(HMAC_LENGTH)): Uint8Array {
    if (!this.innerState || !this.outerState) throw new Error("No MAC key");
    finishAfterPad(this.innerState, iv, data, out);
    finishAfterPad(this.outerState, out, EMPTY, out);
    return out;
  }

  /**
   * The plaintext of a well-formed type 2 text ("2.iv|data|mac", unpadded or
   * padded base64 without white space) whose MAC is right, read without
   * copying its parts; null for anything else, which the caller then takes
   * the general way for its exact error.
   */
  openType2Text(text: string): Uint8Array | null {
    const opener = textOpener();
    if (opener && this.openerKey) {
      const opened = opener.open(this.openerKey, text);
      if (opened !== undefined) return opened;
    }
    if (!this.innerState || text.charCodeAt(0) !== 50 || text.charCodeAt(1) !== 46) return null; // "2."
    const bar1 = text.indexOf("|", 2);
    const bar2 = bar1 < 0 ? -1 : text.indexOf("|", bar1 + 1);
    if (bar2 < 0 || text.indexOf("|", bar2 + 1) >= 0) return null;
    const ivLength = base64DataLength(text, 2, bar1);
    const dataLength = base64DataLength(text, bar1 + 1, bar2);
    const macLength = base64DataLength(text, bar2 + 1, text.length);
    // 16 and 32 bytes take 22 and 43 data characters.
    if (ivLength !== 22 || macLength !== 43 || dataLength < 0) return null;
    const dataBytes = (dataLength * 3) >> 2;
    if (dataBytes > MAX_SCRATCH) return null;
    if (textData.length < dataBytes) textData = new Uint8Array(dataBytes);
    if (
      decodeBase64Into(text, 2, ivLength, textIv, 0) < 0 ||
      decodeBase64Into(text, bar1 + 1, dataLength, textData, 0) < 0 ||
      decodeBase64Into(text, bar2 + 1, macLength, textMac, 0) < 0
    ) {
      return null;
    }
    const data = textData.subarray(0, dataBytes);
    if (!constantTimeEqual(this.mac(textIv, data, computedMac), textMac)) return null;
    try {
      return this.decrypt(textIv, data);
    } catch {
      return null;
    }
  }

  /** The key as the wasm opener takes it: a 32-byte AES key with a 32-byte MAC key. */
  private get openerKey(): OpenerKey | null {
    if (this.encKey.length !== 32 || this.macKey?.length !== 32) return null;
    return (this.opener ??= { encKey: this.encKey, macKey: this.macKey });
  }
  private opener: OpenerKey | undefined;

  /** AES-256-CBC encryption with PKCS#7 padding: an import encrypts many small values under one key. */
  encrypt(iv: Uint8Array, plaintext: Uint8Array): Uint8Array {
    if (iv.length !== 16) throw new Error("IV must be 16 bytes");
    // Made at the first encryption: a sync only ever decrypts.
    const keys = (this.encryptionKeys ??= aesBlock.expandKeyLE(this.encKey));
    const pad = 16 - (plaintext.length % 16);
    const out = new Uint8Array(plaintext.length + pad);
    out.set(plaintext);
    out.fill(pad, plaintext.length);
    let c0 = readLE(iv, 0);
    let c1 = readLE(iv, 4);
    let c2 = readLE(iv, 8);
    let c3 = readLE(iv, 12);
    for (let p = 0; p < out.length; p += 16) {
      const block = aesBlock.encrypt(keys, readLE(out, p) ^ c0, readLE(out, p + 4) ^ c1, readLE(out, p + 8) ^ c2, readLE(out, p + 12) ^ c3);
      c0 = block.s0;
      c1 = block.s1;
      c2 = block.s2;
      c3 = block.s3;
      writeLE(out, p, c0);
      writeLE(out, p + 4, c1);
      writeLE(out, p + 8, c2);
      writeLE(out, p + 12, c3);
    }
    return out;
  }

  /** AES-256-CBC decryption with PKCS#7; throws on a bad IV, length or padding. */
  decrypt(iv: Uint8Array, data: Uint8Array): Uint8Array {
    if (iv.length !== 16) throw new Error("IV must be 16 bytes");
    if (data.length === 0 || data.length % 16 !== 0) throw new Error("Ciphertext is not whole blocks");
    const out = new Uint8Array(data.length);
    let c0 = readLE(iv, 0);
    let c1 = readLE(iv, 4);
    let c2 = readLE(iv, 8);
    let c3 = readLE(iv, 12);
    for (let p = 0; p < data.length; p += 16) {
      const d0 = readLE(data, p);
      const d1 = readLE(data, p + 4);
      const d2 = readLE(data, p + 8);
      const d3 = readLE(data, p + 12);
      const plain = aesBlock.decrypt(this.decryptionKeys, d0, d1, d2, d3);
      writeLE(out, p, plain.s0 ^ c0);
      writeLE(out, p + 4, plain.s1 ^ c1);
      writeLE(out, p + 8, plain.s2 ^ c2);
      writeLE(out, p + 12, plain.s3 ^ c3);
      c0 = d0;
      c1 = d1;
      c2 = d2;
      c3 = d3;
    }
    const pad = out[out.length - 1];
    let bad = pad === 0 || pad > 16 ? 1 : 0;
    for (let i = 1; i <= 16 && !bad; i++) if (i <= pad && out[out.length - i] !== pad) bad = 1;
    if (bad) {
      out.fill(0);
      throw new Error("Bad padding");
    }
    return out.subarray(0, out.length - pad);
  }
}

function readLE(bytes: Uint8Array, p: number): number {
  return bytes[p] | (bytes[p + 1] << 8) | (bytes[p + 2] << 16) | (bytes[p + 3] << 24);
}

function writeLE(bytes: Uint8Array, p: number, word: number): void {
  bytes[p] = word;
  bytes[p + 1] = word >>> 8;
  bytes[p + 2] = word >>> 16;
  bytes[p + 3] = word >>> 24;
}

// Keys are immutable, so their state can live as long as they do.
const states = new WeakMap<SymmetricKey, KeyedCipherState>();

export function keyedStateOf(key: SymmetricKey): KeyedCipherState {
  key.requireUnwiped();
  let state = states.get(key);
  if (!state) {
    state = new KeyedCipherState(key.encKey, key.macKey);
    states.set(key, state);
  }
  return state;
}
