import { fromBase64, toBase64 } from "../bytes";
import { randomBytes } from "./random";

/** The length of every key this client makes, organisation keys included. */
export const SYMMETRIC_KEY_BYTES = 64;

/**
 * A vault key: 64 bytes (AES-256 key then HMAC-SHA256 key, encryption type 2)
 * or, for legacy values only, 32 bytes without a MAC key (type 0).
 */
export class SymmetricKey {
  readonly key: Uint8Array;
  readonly encKey: Uint8Array;
  readonly macKey: Uint8Array | null;
  readonly encType: 0 | 2;
  // Not a property: the key is frozen, and a wipe still marks it.
  #wiped = false;

  constructor(bytes: Uint8Array) {
    if (bytes.length !== 32 && bytes.length !== 64) throw new Error(`Unsupported key length ${bytes.length}`);
    this.key = bytes.slice();
    this.encKey = this.key.slice(0, 32);
    this.macKey = bytes.length === 64 ? this.key.slice(32, 64) : null;
    this.encType = bytes.length === 64 ? 2 : 0;
    Object.freeze(this);
  }

  static generate(): SymmetricKey {
    return new SymmetricKey(randomBytes(SYMMETRIC_KEY_BYTES));
  }

  static fromB64(text: string): SymmetricKey {
    return new SymmetricKey(fromBase64(text));
  }

  toB64(): string {
    return toBase64(this.requireUnwiped());
  }

  /** Overwrites the key's bytes (a lock's end of the key): a use after that fails, never encrypts under zeros. */
  wipe(): void {
    this.key.fill(0);
    this.encKey.fill(0);
    this.macKey?.fill(0);
    this.#wiped = true;
  }

  /** The key's bytes; fails once it was wiped. */
  requireUnwiped(): Uint8Array {
    if (this.#wiped) throw new Error("Vault is locked");
    return this.key;
  }
}
