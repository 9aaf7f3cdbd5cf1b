// SHA-1 of many short texts on the calling thread, for the breach range
// lookup of a whole vault: the Web Cryptography API costs a round trip of
// about 100 µs per digest, which is a hundred times the hash of a password.
// The digest leaves the device only as its first five hexadecimal digits.

const HEX = Array.from({ length: 256 }, (_, byte) => byte.toString(16).padStart(2, "0"));
const words = new Int32Array(80);
let message = new Uint8Array(256);

/** The text's UTF-8 bytes into `message`, their count returned; a lone surrogate becomes U+FFFD, as TextEncoder does. */
function encodeUtf8(text: string): number {
  let at = 0;
  for (let i = 0; i < text.length; i++) {
    let code = text.charCodeAt(i);
    if (code < 0x80) {
      message[at++] = code;
      continue;
    }
    if (code < 0x800) {
      message[at++] = 0xc0 | (code >> 6);
    } else {
      if (code >= 0xd800 && code <= 0xdfff) {
        const low = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
        if (code <= 0xdbff && low >= 0xdc00 && low <= 0xdfff) {
          code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
          i++;
          message[at++] = 0xf0 | (code >> 18);
          message[at++] = 0x80 | ((code >> 12) & 0x3f);
        } else {
          code = 0xfffd;
          message[at++] = 0xe0 | (code >> 12);
        }
      } else {
        message[at++] = 0xe0 | (code >> 12);
      }
      message[at++] = 0x80 | ((code >> 6) & 0x3f);
    }
    message[at++] = 0x80 | (code & 0x3f);
  }
  return at;
}

/** The lower-case hexadecimal SHA-1 of the text's UTF-8 bytes. */
export function sha1Hex(text: string): string {
  // UTF-8 takes at most 3 bytes per UTF-16 unit; 9 more hold the 0x80 and the bit length.
  const room = Math.ceil((text.length * 3 + 9) / 64) * 64;
  if (message.length < room) message = new Uint8Array(room);
  const length = encodeUtf8(text);
  const end = Math.ceil((length + 9) / 64) * 64;
  message.fill(0, length, end);
  message[length] = 0x80;
  const bits = length * 8;
  // Texts stay far below 2^29 bytes, so the length's upper word is zero.
  message[end - 4] = bits >>> 24;
  message[end - 3] = bits >>> 16;
  message[end - 2] = bits >>> 8;
  message[end - 1] = bits;

  let h0 = 0x67452301;
  let h1 = 0xefcdab89 | 0;
  let h2 = 0x98badcfe | 0;
  let h3 = 0x10325476;
  let h4 = 0xc3d2e1f0 | 0;
  for (let block = 0; block < end; block += 64) {
    for (let i = 0; i < 16; i++) {
      const at = block + i * 4;
      words[i] = (message[at] << 24) | (message[at + 1] << 16) | (message[at + 2] << 8) | message[at + 3];
    }
    for (let i = 16; i < 80; i++) {
      const w = words[i - 3] ^ words[i - 8] ^ words[i - 14] ^ words[i - 16];
      words[i] = (w << 1) | (w >>> 31);
    }
    let a = h0;
    let b = h1;
    let c = h2;
    let d = h3;
    let e = h4;
    let t: number;
    // One loop per round function, not a branch in every round: this is the hot path.
    for (let i = 0; i < 20; i++) {
      t = (((a << 5) | (a >>> 27)) + ((b & c) | (~b & d)) + e + 0x5a827999 + words[i]) | 0;
      e = d;
      d = c;
      c = (b << 30) | (b >>> 2);
      b = a;
      a = t;
    }
    for (let i = 20; i < 40; i++) {
      t = (((a << 5) | (a >>> 27)) + (b ^ c ^ d) + e + 0x6ed9eba1 + words[i]) | 0;
      e = d;
      d = c;
      c = (b << 30) | (b >>> 2);
      b = a;
      a = t;
    }
    for (let i = 40; i < 60; i++) {
      t = (((a << 5) | (a >>> 27)) + ((b & c) | (b & d) | (c & d)) + e + 0x8f1bbcdc + words[i]) | 0;
      e = d;
      d = c;
      c = (b << 30) | (b >>> 2);
      b = a;
      a = t;
    }
    for (let i = 60; i < 80; i++) {
      t = (((a << 5) | (a >>> 27)) + (b ^ c ^ d) + e + 0xca62c1d6 + words[i]) | 0;
      e = d;
      d = c;
      c = (b << 30) | (b >>> 2);
      b = a;
      a = t;
    }
    h0 = (h0 + a) | 0;
    h1 = (h1 + b) | 0;
    h2 = (h2 + c) | 0;
    h3 = (h3 + d) | 0;
    h4 = (h4 + e) | 0;
  }
  return hexWord(h0) + hexWord(h1) + hexWord(h2) + hexWord(h3) + hexWord(h4);
}

function hexWord(word: number): string {
  return HEX[word >>> 24] + HEX[(word >>> 16) & 0xff] + HEX[(word >>> 8) & 0xff] + HEX[word & 0xff];
}
