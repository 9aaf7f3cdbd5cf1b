// The one cryptographic random source of the client.

const TWO_POW_32 = 4294967296;
// getRandomValues fills at most 65,536 bytes per call.
const RANDOM_CHUNK = 65536;

export function randomBytes(count: number): Uint8Array {
  const out = new Uint8Array(count);
  for (let start = 0; start < count; start += RANDOM_CHUNK) {
    globalThis.crypto.getRandomValues(out.subarray(start, Math.min(count, start + RANDOM_CHUNK)));
  }
  return out;
}

// IVs are public (they travel beside the ciphertext), so they may come from a
// reserve drawn in one call: a bulk encryption would otherwise make one
// platform call per value. No byte of the reserve is handed out twice.
const IV_LENGTH = 16;
const IV_RESERVE = 4096;
let ivReserve: Uint8Array = new Uint8Array(0);
let ivOffset = 0;

/** 16 fresh random bytes for an initialisation vector. */
export function randomIv(): Uint8Array {
  if (ivOffset + IV_LENGTH > ivReserve.length) {
    ivReserve = randomBytes(IV_RESERVE);
    ivOffset = 0;
  }
  const iv = ivReserve.slice(ivOffset, ivOffset + IV_LENGTH);
  ivOffset += IV_LENGTH;
  return iv;
}

/**
 * Unbiased integer in [min, max], both inclusive, by rejection sampling of
 * 32-bit draws. Equal bounds, or max below min, give min without drawing.
 */
export function randomInt(min: number, max: number): number {
  if (!Number.isSafeInteger(min) || !Number.isSafeInteger(max)) {
    throw new RangeError(`randomInt needs integer bounds, got ${min} and ${max}`);
  }
  const n = max - min + 1;
  if (n <= 1) return min;
  // Beyond 2^32 values no 32-bit draw is ever accepted; refuse instead of looping forever.
  if (n > TWO_POW_32) throw new RangeError(`randomInt cannot draw from ${n} values`);
  const limit = Math.floor(TWO_POW_32 / n) * n;
  const draw = new Uint32Array(1);
  for (;;) {
    globalThis.crypto.getRandomValues(draw);
    if (draw[0] < limit) return min + (draw[0] % n);
  }
}
