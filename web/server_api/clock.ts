// The time the token expiry is judged by; tests put in a clock they move.
let now: () => number = () => Date.now();

export function currentTimeMs(): number {
  return now();
}

/** Replaces the clock; null goes back to the system time. */
export function setClock(clock: (() => number) | null): void {
  now = clock ?? (() => Date.now());
}
