import { fromBase64, toBase64 } from "../bytes";

/**
 * An encrypted value as the server stores it. Types: 0 AES-256-CBC without
 * MAC, 1 AES-CBC with HMAC (read only), 2 AES-256-CBC with HMAC-SHA256,
 * 3/4 RSA-OAEP SHA-256/SHA-1, 5/6 the same with a MAC part that is never checked.
 */
export interface EncryptedString {
  encType: number;
  data: Uint8Array;
  iv?: Uint8Array;
  mac?: Uint8Array;
}

// Number of bar-separated parts each type's text form must have.
const PART_COUNTS: Record<number, number> = { 0: 2, 1: 3, 2: 3, 3: 1, 4: 1, 5: 2, 6: 2 };

export function parseEncryptedString(text: string): EncryptedString {
  const dot = text.indexOf(".");
  let encType: number;
  let body: string;
  if (dot < 0) {
    body = text;
    encType = body.split("|").length === 3 ? 1 : 0;
  } else {
    const typeText = text.slice(0, dot);
    encType = /^[0-9]+$/.test(typeText) ? Number(typeText) : NaN;
    if (!(encType in PART_COUNTS)) throw new Error(`Unsupported encryption type ${typeText}`);
    body = text.slice(dot + 1);
  }
  const parts = body.split("|");
  // An exact count, so that parts cannot be dropped or smuggled in unnoticed.
  const expected = PART_COUNTS[encType];
  if (parts.length !== expected) {
    throw new Error(`Encrypted value of type ${encType} must have ${expected} parts, not ${parts.length}`);
  }
  const decoded = parts.map(fromBase64);
  switch (encType) {
    case 0:
      return { encType, iv: decoded[0], data: decoded[1] };
    case 1:
    case 2:
      return { encType, iv: decoded[0], data: decoded[1], mac: decoded[2] };
    case 3:
    case 4:
      return { encType, data: decoded[0] };
    default:
      return { encType, data: decoded[0], mac: decoded[1] };
  }
}

export function serializeEncryptedString(value: EncryptedString): string {
  const iv = toBase64(value.iv ?? new Uint8Array(0));
  const data = toBase64(value.data);
  switch (value.encType) {
    case 0:
      return `0.${iv}|${data}`;
    case 1:
    case 2:
      return `${value.encType}.${iv}|${data}|${toBase64(value.mac ?? new Uint8Array(0))}`;
    default:
      return `${value.encType}.${data}`;
  }
}
