// Results that arrive after the session changed are dropped: every change of
// the active account, every lock and every unlock moves the epoch, and an
// action applies its result only when the ticket it took still holds.

export interface Ticket {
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

  ticket(): Ticket {
    return { epoch: this.epoch, userId: this.activeUserId() };
  }

  holds(ticket: Ticket): boolean {
    return ticket.epoch === this.epoch && ticket.userId === this.activeUserId();
  }
}
