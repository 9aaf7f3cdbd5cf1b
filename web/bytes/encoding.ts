// Conversions between text and bytes. base64 is the text form of keys, hashes
// and encrypted parts everywhere; base64url appears only in headers, token
// payloads and Send links.

const BASE64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const BASE64_VALUES = new Int8Array(128).fill(-1);
for (let i = 0; i < BASE64_ALPHABET.length; i++) BASE64_VALUES[BASE64_ALPHABET.charCodeAt(i)] = i;

// btoa/String.fromCharCode take at most a few hundred thousand arguments.
const BASE64_CHUNK = 32768;
const ASCII_WHITESPACE = /[\t\n\f\r ]/g;
const HEX_DIGITS = "0123456789abcdef";

const textEncoder = new TextEncoder();
// Not fatal: an invalid sequence becomes U+FFFD instead of an error.
const textDecoder = new TextDecoder("utf-8");

export function utf8Encode(text: string): Uint8Array {
  return textEncoder.encode(text);
}

// eslint-disable-next-line no-control-regex -- the whole ASCII range, control characters included
const NOT_ASCII = /[^\x00-\x7f]/;

/** The length of `utf8Encode(text)`, without encoding it (a lone surrogate counts as the 3 bytes of U+FFFD). */
export function utf8Length(text: string): number {
  if (!NOT_ASCII.test(text)) return text.length;
  let length = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code < 0x80) length += 1;
    else if (code < 0x800) length += 2;
    else if (code >= 0xd800 && code <= 0xdbff && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      length += 4;
      i += 1;
    } else length += 3;
  }
  return length;
}

export function utf8Decode(bytes: Uint8Array): string {
  return textDecoder.decode(bytes);
}

export function toBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let start = 0; start < bytes.length; start += BASE64_CHUNK) {
    binary += String.fromCharCode.apply(null, bytes.subarray(start, start + BASE64_CHUNK) as unknown as number[]);
  }
  return btoa(binary);
}

/** Forgiving base64 (WHATWG Infra): white space ignored, padding optional. */
export function fromBase64(text: string): Uint8Array {
  const bytes = decodeCompactBase64(text);
  if (bytes) return bytes;
  // White space is rare, so it is removed only once the text failed without.
  const compact = text.replace(ASCII_WHITESPACE, "");
  const retried = compact.length === text.length ? null : decodeCompactBase64(compact);
  if (!retried) throw new Error("Invalid base64 text");
  return retried;
}

/** base64 without white space; null when invalid. */
function decodeCompactBase64(data: string): Uint8Array | null {
  const length = base64DataLength(data, 0, data.length);
  if (length < 0) return null;
  const out = new Uint8Array((length * 3) >> 2);
  return decodeBase64Into(data, 0, length, out, 0) < 0 ? null : out;
}

/**
 * The characters of `text[start..end)` that carry data: without one or two
 * closing "=" of a padded text; -1 when no base64 text has that length.
 */
export function base64DataLength(text: string, start: number, end: number): number {
  let length = end - start;
  if (length % 4 === 0 && length > 0 && text.charCodeAt(end - 1) === 61) {
    length--;
    if (text.charCodeAt(end - 2) === 61) length--;
  }
  return length % 4 === 1 ? -1 : length;
}

/**
 * Decodes `length` data characters of `text` from `start` (no white space, no
 * padding) into `out` at `offset`, four at a time; the byte count, or -1 when
 * a character is not base64.
 */
export function decodeBase64Into(text: string, start: number, length: number, out: Uint8Array, offset: number): number {
  const tail = length % 4;
  const whole = start + length - tail;
  let o = offset;
  for (let i = start; i < whole; i += 4) {
    const a = text.charCodeAt(i);
    const b = text.charCodeAt(i + 1);
    const c = text.charCodeAt(i + 2);
    const d = text.charCodeAt(i + 3);
    if ((a | b | c | d) > 127) return -1;
    const va = BASE64_VALUES[a];
    const vb = BASE64_VALUES[b];
    const vc = BASE64_VALUES[c];
    const vd = BASE64_VALUES[d];
    if ((va | vb | vc | vd) < 0) return -1;
    const group = (va << 18) | (vb << 12) | (vc << 6) | vd;
    out[o++] = group >> 16;
    out[o++] = group >> 8;
    out[o++] = group;
  }
  if (tail > 1) {
    const a = text.charCodeAt(whole);
    const b = text.charCodeAt(whole + 1);
    const c = tail === 3 ? text.charCodeAt(whole + 2) : 65; // "A": no bits
    if ((a | b | c) > 127) return -1;
    const va = BASE64_VALUES[a];
    const vb = BASE64_VALUES[b];
    const vc = BASE64_VALUES[c];
    if ((va | vb | vc) < 0) return -1;
    const group = (va << 18) | (vb << 12) | (vc << 6);
    out[o++] = group >> 16;
    if (tail === 3) out[o++] = group >> 8;
  }
  return o - offset;
}

export function toBase64Url(bytes: Uint8Array): string {
  return toBase64(bytes).replace(/\+/g, "-").replace(/\//g, "_").replace(/=/g, "");
}

export function fromBase64Url(text: string): Uint8Array {
  let data = text.replace(/-/g, "+").replace(/_/g, "/");
  while (data.length % 4 !== 0) data += "=";
  return fromBase64(data);
}

export function toHex(bytes: Uint8Array): string {
  let out = "";
  for (const byte of bytes) out += HEX_DIGITS[byte >> 4] + HEX_DIGITS[byte & 15];
  return out;
}

export function concatBytes(...arrays: Uint8Array[]): Uint8Array {
  return joinBytes(arrays);
}

/** One array of many pieces; for lists too long to spread into arguments (a body read in thousands of chunks). */
export function joinBytes(arrays: readonly Uint8Array[]): Uint8Array {
  let total = 0;
  for (const a of arrays) total += a.length;
  const out = new Uint8Array(total);
  let offset = 0;
  for (const a of arrays) {
    out.set(a, offset);
    offset += a.length;
  }
  return out;
}

/** The buffer to move to a worker: a view into a larger or shared one is copied out first, so nothing else leaves with it. */
export function movableBuffer(bytes: Uint8Array): ArrayBuffer {
  const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength && bytes.buffer instanceof ArrayBuffer;
  return whole ? (bytes.buffer as ArrayBuffer) : (bytes.slice().buffer as ArrayBuffer);
}

// Frees a spent buffer now rather than at the next collection, where the
// platform can (ArrayBuffer.prototype.transfer): a file's pieces would
// otherwise pile up until then.
export function releaseBuffer(buffer: ArrayBufferLike): void {
  (buffer as ArrayBuffer & { transfer?: (length: number) => ArrayBuffer }).transfer?.(0);
}
