// Login attempts per address: a burst of 10, then one more every 60 s.
import type { Clock } from "./clock.ts";
import { refuse } from "./errors.ts";

const BURST = 10;
const REFILL_MS = 60_000;

export class LoginRateLimiter {
  private buckets = new Map<string, { tokens: number; at: number }>();

  constructor(private clock: Clock) {}

  check(address: string): void {
    const now = this.clock.now();
    const bucket = this.buckets.get(address) ?? { tokens: BURST, at: now };
    bucket.tokens = Math.min(BURST, bucket.tokens + (now - bucket.at) / REFILL_MS);
    bucket.at = now;
    this.buckets.set(address, bucket);
    if (bucket.tokens < 1) throw refuse("Too many login requests", 429);
    bucket.tokens -= 1;
  }

  clear(): void {
    this.buckets.clear();
  }
}
