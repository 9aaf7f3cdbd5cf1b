// Workers that stay between jobs that follow closely and end once idle a
// while, for an idle worker still holds its memory.

/** How long workers outlive their last job; a sync's edits, the next sync or an unlock usually come sooner. */
export const WORKER_IDLE_MS = 30_000;

/** Calls `end` once nothing has held it for `ms`. */
export class IdleEnd {
  private holders = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly end: () => void,
    private readonly ms = WORKER_IDLE_MS,
  ) {}

  /** A job starts: no end until it is released. */
  hold(): void {
    this.holders++;
    this.cancel();
  }

  release(): void {
    if (--this.holders <= 0) this.schedule();
  }

  /** Starts the wait unless held (workers started ahead of their first job); `ms` shortens this one wait. */
  schedule(ms = this.ms): void {
    if (this.holders > 0) return;
    this.cancel();
    this.timer = setTimeout(() => {
      this.timer = null;
      if (this.holders === 0) this.end();
    }, ms);
    // An idle timer never keeps a Node process alive (the benchmarks, the tools).
    (this.timer as { unref?: () => void }).unref?.();
  }

  private cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
