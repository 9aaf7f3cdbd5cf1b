// The account secrets (the protected fields of the account table) in memory
// beside the protected texts that stand for them in storage. Protection is
// asynchronous, so a write stores the last protected text it has and the field
// is rewritten once the host answers; a plain secret is never written.
//
// Each field of each account is protected under a keyring key of its own,
// which lives only as long as the field holds its secret: clearing the field
// (leaving "Never", a PIN given up) or removing the account (a log-out) removes
// the key, so no copy left behind (a log, a write the disk refused, a record
// another program wrote back) opens any more. A stored text whose key is gone
// reads as no secret, and the store is told (`keyGone`).
import type { AccountStorage } from "./persistenceTable";
import {
  forgetProtectionKey,
  isKeyGone,
  isProtectedText,
  newProtectionKeyName,
  protectionKeyOf,
  protectText,
  unprotectText,
} from "./protection";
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

/** Called when the keyring did not remove a key: what it protected may still open on this device. */
export type KeyRemovalListener = (error: unknown) => void;

export class ProtectedFields {
  private readonly known = new Map<string, Known>();
  /** The key each field's secret is protected under in this run. */
  private readonly keys = new Map<string, string>();
  /** Fields whose stored text's key the keyring no longer holds. */
  private readonly gone = new Set<string>();
  private readonly running = new Set<Promise<void>>();

  constructor(
    private readonly table: AccountStorage,
    private readonly onProtected: ProtectedListener,
    private readonly onKeyNotRemoved: KeyRemovalListener = (error) => console.warn("Could not remove a protection key", error),
  ) {}

  /** A value an earlier version stored in plain form, as text; null when it is not one. */
  plainForm(field: SecretField, stored: unknown): string | null {
    const row = this.table[field];
    return row.stored === "protected" && !isProtectedText(stored) ? row.codec.plainForm(stored) : null;
  }

  /**
   * A stored value that is not yet under a key of its own: an earlier version's
   * plain form, or a text under the per-user key, which no log-out removes.
   */
  wantsOwnKey(field: SecretField, stored: unknown): boolean {
    if (this.table[field].stored !== "protected") return false;
    return this.plainForm(field, stored) !== null || (isProtectedText(stored) && protectionKeyOf(stored) === null);
  }

  private id(userId: string, field: SecretField): string {
    return `${userId}\n${field}`;
  }

  /** The key the field's secret goes under: the one it is under in this run, else a new one. */
  private keyOf(userId: string, field: SecretField): string {
    const id = this.id(userId, field);
    let key = this.keys.get(id);
    if (key === undefined) {
      key = newProtectionKeyName(field);
      this.keys.set(id, key);
    }
    return key;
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
    // A text under the per-user key that this run read is written again under a key of its own.
    const underSharedKey = entry?.plain === plain && entry.protectedText !== null && protectionKeyOf(entry.protectedText) === null;
    if (entry && entry.plain === plain && !underSharedKey) {
      if (entry.protectedText) return entry.protectedText;
      return entry.failed ? null : keepPrevious;
    }
    // Should the new protection fail, a text under the per-user key still opens: it stays.
    const fallback = underSharedKey ? entry.protectedText : null;
    const next: Known = { plain, protectedText: null };
    this.known.set(id, next);
    this.track(
      protectText(plain, this.keyOf(userId, field)).then(
        (protectedText) => {
          if (this.known.get(id) !== next) return;
          next.protectedText = protectedText;
          this.onProtected(userId, field, protectedText);
        },
        (error: unknown) => {
          if (this.known.get(id) !== next) return;
          if (fallback !== null) {
            next.protectedText = fallback;
            return;
          }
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
    const id = this.id(userId, field);
    const entry = this.known.get(id);
    // What this run wrote or read wins, also while its protection is still running.
    if (entry && (entry.protectedText === stored || entry.protectedText === null)) return entry.plain;
    if (!isProtectedText(stored)) return this.plainForm(field, stored);
    try {
      const plain = await unprotectText(stored);
      this.known.set(id, { plain, protectedText: stored });
      const key = protectionKeyOf(stored);
      if (key !== null) this.keys.set(id, key);
      return plain;
    } catch (error) {
      if (isKeyGone(error)) this.gone.add(id);
      else console.warn("A stored secret could not be unprotected", error);
      this.known.set(id, { plain: null, protectedText: stored });
      return null;
    }
  }

  /** The secret as far as it is known without asking the host. */
  revealKnown(userId: string, field: SecretField, stored: unknown): string | null {
    const entry = this.known.get(this.id(userId, field));
    if (entry && (entry.protectedText === stored || entry.protectedText === null)) return entry.plain;
    return this.plainForm(field, stored);
  }

  /** True when the field's stored text was read and its key is gone from the keyring: its secret was given up. */
  keyGone(userId: string, field: SecretField): boolean {
    return this.gone.has(this.id(userId, field));
  }

  /**
   * The field is now known to hold nothing: its next write removes whatever is
   * stored, and the key of its secret goes from the keyring (that of `stored`,
   * what storage holds, too), so no copy of it opens again.
   */
  clear(userId: string, field: SecretField, stored?: unknown): void {
    const id = this.id(userId, field);
    const keys = new Set([this.keys.get(id), protectionKeyOf(this.known.get(id)?.protectedText), protectionKeyOf(stored)]);
    this.known.set(id, { plain: null, protectedText: null });
    this.keys.delete(id);
    this.gone.delete(id);
    for (const key of keys) if (key) this.track(forgetProtectionKey(key).catch((error: unknown) => this.onKeyNotRemoved(error)));
  }

  /** The account is gone: the keys of all its secrets go too (those of `stored`, its stored record, as well). */
  forgetAccount(userId: string, stored?: Record<string, unknown>): void {
    for (const field of Object.keys(this.table) as SecretField[]) {
      if (this.table[field].stored === "protected") this.clear(userId, field, stored?.[field]);
    }
    for (const id of this.known.keys()) if (id.startsWith(`${userId}\n`)) this.known.delete(id);
  }

  /** Resolves once every protection and key removal started so far has ended. */
  async settled(): Promise<void> {
    while (this.running.size > 0) await Promise.all([...this.running]);
  }

  private track(job: Promise<void>): void {
    this.running.add(job);
    void job.finally(() => this.running.delete(job));
  }
}
