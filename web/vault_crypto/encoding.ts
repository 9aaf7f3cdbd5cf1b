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
  const data = text.replace(ASCII_WHITESPACE, "");
  let length = data.length;
  if (length % 4 === 0 && length > 0 && data.charCodeAt(length - 1) === 61) {
    length--;
    if (data.charCodeAt(length - 1) === 61) length--;
  }
  if (length % 4 === 1) throw new Error("Invalid base64 text");
  const out = new Uint8Array((length * 3) >> 2);
  let buffer = 0;
  let bits = 0;
  let o = 0;
  for (let i = 0; i < length; i++) {
    const code = data.charCodeAt(i);
    const value = code < 128 ? BASE64_VALUES[code] : -1;
    if (value < 0) throw new Error("Invalid base64 text");
    buffer = ((buffer << 6) | value) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[o++] = (buffer >> bits) & 0xff;
    }
  }
  return out;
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
