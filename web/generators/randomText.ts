import { randomInt } from "../vault_crypto";

const ALPHANUMERIC = "abcdefghijklmnopqrstuvwxyz1234567890";

/** Fisher-Yates with the cryptographic source; shuffles and returns the same list. */
export function shuffleInPlace<T>(list: T[]): T[] {
  for (let i = list.length - 1; i >= 1; i--) {
    const j = randomInt(0, i);
    [list[i], list[j]] = [list[j], list[i]];
  }
  return list;
}

export function capitalizeFirst(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function randomAlphanumeric(count: number): string {
  let out = "";
  for (let i = 0; i < count; i++) out += ALPHANUMERIC[randomInt(0, ALPHANUMERIC.length - 1)];
  return out;
}

export function pick(text: string): string {
  return text[randomInt(0, text.length - 1)];
}
