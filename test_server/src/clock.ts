// The server's notion of "now". Tests move it instead of waiting.

export interface Clock {
  /** Milliseconds since 1970-01-01 UTC. */
  now(): number;
}

export class ControllableClock implements Clock {
  private offset = 0;
  private frozenAt: number | null = null;

  now(): number {
    return this.frozenAt ?? Date.now() + this.offset;
  }

  /** Stops the clock at the given moment; `advance` moves it from there. */
  set(ms: number): void {
    this.frozenAt = ms;
  }

  advance(ms: number): void {
    if (this.frozenAt !== null) this.frozenAt += ms;
    else this.offset += ms;
  }

  /** Back to wall-clock time. */
  real(): void {
    this.frozenAt = null;
    this.offset = 0;
  }
}
