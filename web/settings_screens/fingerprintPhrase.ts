import { WORD_LIST } from "../generators";
import { utf8Encode } from "../bytes";
import { hkdfExpand, sha256 } from "../vault_crypto";

// Five words carry ceil(64 / log2(7776)) = 5 base-7776 digits: at least 64 bits.
const PHRASE_WORDS = 5;

function bigEndianInteger(bytes: Uint8Array): bigint {
  let value = 0n;
  for (const byte of bytes) value = (value << 8n) | BigInt(byte);
  return value;
}

/**
 * The words two people compare to confirm that a public key passed through the
 * server belongs to the account they expect: HKDF-Expand of the key's SHA-256
 * under the user id, read as one 256-bit number and spelled out in base 7776,
 * lowest digit first.
 */
export async function fingerprintPhrase(userId: string, publicKey: Uint8Array): Promise<string[]> {
  const prk = await sha256(publicKey);
  const material = await hkdfExpand(prk, utf8Encode(userId), 32);
  const base = BigInt(WORD_LIST.length);
  let remaining = bigEndianInteger(material);
  const words: string[] = [];
  for (let i = 0; i < PHRASE_WORDS; i++) {
    words.push(WORD_LIST[Number(remaining % base)]);
    remaining /= base;
  }
  return words;
}
