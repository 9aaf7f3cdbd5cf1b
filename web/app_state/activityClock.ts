// The vault time-out's clock. Idle time is counted twice: on the wall clock,
// which the user or a time service may set back or forward, and on the page's
// monotonic clock, which does not move with it but may not count the time a
// machine was suspended. The larger count is never short, so a wall clock set
// back does not hold a time-out off, and a suspend or a hidden window still counts.

export interface Instant {
  /** ms since the epoch, by the wall clock. */
  wall: number;
  /** ms by the page's monotonic clock. */
  monotonic: number;
}

export function instantNow(wall: number = Date.now()): Instant {
  return { wall, monotonic: performance.now() };
}

/** The time passed since `then`, in ms: the larger of the two clocks' counts. */
export function elapsedSince(then: Instant, now: Instant = instantNow()): number {
  return Math.max(now.wall - then.wall, now.monotonic - then.monotonic);
}
