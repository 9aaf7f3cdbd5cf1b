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
