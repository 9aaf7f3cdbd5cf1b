// Results that arrive after the session changed are dropped: every change of
// the active account, every lock and every unlock moves the epoch, and an
// action applies its result only when the session it started in still holds.

export interface SessionCheck {
  readonly epoch: number;
  readonly userId: string | null;
}

export class SessionGuard {
  private epoch = 0;

  constructor(private readonly activeUserId: () => string | null) {}

  /** The session has changed: results of work started before are no longer wanted. */
  advance(): void {
    this.epoch++;
  }

  sessionCheck(): SessionCheck {
    return { epoch: this.epoch, userId: this.activeUserId() };
  }

  holds(sessionCheck: SessionCheck): boolean {
    return sessionCheck.epoch === this.epoch && sessionCheck.userId === this.activeUserId();
  }
}
