// The account secrets (the protected fields of the account table) in memory
// beside the protected texts that stand for them in storage. Protection is
// asynchronous, so a write stores the last protected text it has and the field
// is rewritten once the host answers; a plain secret is never written.
import type { AccountStorage } from "./persistenceTable";
import { isProtectedText, protectText, unprotectText } from "./protection";
import type { AccountRecord } from "./types";

type SecretField = keyof AccountRecord;

interface Known {
  /** The secret, serialised; null for a stored value that could not be unprotected. */
  plain: string | null;
  /** The protected text that stands for it in storage; null while protection runs or after it failed. */
  protectedText: string | null;
  failed?: true;
}

/** Called when a protection finished: the field's new stored value (null: keep the secret in memory only). */
export type ProtectedListener = (userId: string, field: SecretField, stored: string | null) => void;

export class ProtectedFields {
  private readonly known = new Map<string, Known>();
  private readonly running = new Set<Promise<void>>();

  constructor(
    private readonly table: AccountStorage,
    private readonly onProtected: ProtectedListener,
  ) {}

  /** A value an earlier version stored in plain form, as text; null when it is not one. */
  plainForm(field: SecretField, stored: unknown): string | null {
    const row = this.table[field];
    return row.stored === "protected" && !isProtectedText(stored) ? row.codec.plainForm(stored) : null;
  }

  hasPlainForm(field: SecretField, stored: unknown): boolean {
    return this.plainForm(field, stored) !== null;
  }

  private id(userId: string, field: SecretField): string {
    return `${userId}\n${field}`;
  }

  /** The value to write now for the field; starts its protection when the secret is new. */
  storedForm(userId: string, field: SecretField, plain: string | null, previous: unknown): string | null {
    const id = this.id(userId, field);
    const entry = this.known.get(id);
    // Until the host answers, the field keeps what storage already holds for it:
    // a protected text, or the very same plain value an earlier version stored.
    const keepPrevious =
      isProtectedText(previous) || (plain !== null && this.plainForm(field, previous) === plain) ? (previous as string) : null;
    if (plain === null) {
      // Not read yet, or unreadable: what is stored stays until a write of that value replaces it.
      return entry ? entry.protectedText : isProtectedText(previous) ? previous : null;
    }
    if (entry && entry.plain === plain) {
      if (entry.protectedText) return entry.protectedText;
      return entry.failed ? null : keepPrevious;
    }
    const next: Known = { plain, protectedText: null };
    this.known.set(id, next);
    this.track(
      protectText(plain).then(
        (protectedText) => {
          if (this.known.get(id) !== next) return;
          next.protectedText = protectedText;
          this.onProtected(userId, field, protectedText);
        },
        (error: unknown) => {
          if (this.known.get(id) !== next) return;
          console.warn("Could not protect a stored secret; it is kept for this run only", error);
          next.failed = true;
          this.onProtected(userId, field, null);
        },
      ),
    );
    return keepPrevious;
  }

  /** The secret a stored value stands for, or null when it is absent or cannot be unprotected. */
  async reveal(userId: string, field: SecretField, stored: unknown): Promise<string | null> {
    if (stored === null || stored === undefined) return null;
    const entry = this.known.get(this.id(userId, field));
    // What this run wrote or read wins, also while its protection is still running.
    if (entry && (entry.protectedText === stored || entry.protectedText === null)) return entry.plain;
    if (!isProtectedText(stored)) return this.plainForm(field, stored);
    try {
      const plain = await unprotectText(stored);
      this.known.set(this.id(userId, field), { plain, protectedText: stored });
      return plain;
    } catch (error) {
      console.warn("A stored secret could not be unprotected", error);
      this.known.set(this.id(userId, field), { plain: null, protectedText: stored });
      return null;
    }
  }

  /** The secret as far as it is known without asking the host. */
  revealKnown(userId: string, field: SecretField, stored: unknown): string | null {
    const entry = this.known.get(this.id(userId, field));
    if (entry && (entry.protectedText === stored || entry.protectedText === null)) return entry.plain;
    return this.plainForm(field, stored);
  }

  /** The field is now known to hold nothing: its next write removes whatever is stored. */
  clear(userId: string, field: SecretField): void {
    this.known.set(this.id(userId, field), { plain: null, protectedText: null });
  }

  forgetAccount(userId: string): void {
    for (const id of this.known.keys()) if (id.startsWith(`${userId}\n`)) this.known.delete(id);
  }

  /** Resolves once every protection started so far has been written. */
  async settled(): Promise<void> {
    while (this.running.size > 0) await Promise.all([...this.running]);
  }

  private track(job: Promise<void>): void {
    this.running.add(job);
    void job.finally(() => this.running.delete(job));
  }
}
