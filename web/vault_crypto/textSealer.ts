// The encryption of an item's texts for a save, which sends every text the
// user left alone as the server holds it. Decrypting is not always undone by
// encrypting (bytes that are not UTF-8 read as U+FFFD, a leading U+FEFF is
// taken for a byte-order mark), and a value another client wrote is its own,
// byte for byte.
import { fromBase64, toBase64, utf8Decode, utf8Encode } from "../bytes";
import { serializeEncryptedString } from "./encryptedString";
import type { CipherBodyLoginUri, ServerCipher, ServerEncrypted } from "./serverCipher";
import { decryptBytesSync, encryptBytesSync } from "./symmetricCrypto";
import type { SymmetricKey } from "./symmetricKey";
import { constantTimeEqual } from "./primitives";
import { uriChecksumBytes } from "./uriChecksum";
import { cipherKeySync, type UnlockedKeys } from "./unlockedKeys";

const URI_FIELD = "login.uris.uri";
const URI_CHECKSUM_FIELD = "login.uris.uriChecksum";

/** The field of an attachment's file name or key, by the attachment's id. */
export function attachmentField(id: string, member: "fileName" | "key"): string {
  return `attachments.${id}.${member}`;
}

interface Entry {
  stored: string | null;
  /** Decrypted on first need; null until then, or when it cannot be read. */
  bytes: Uint8Array | null;
  taken: boolean;
}

/**
 * The stored item's encrypted texts by field, named by its place in the item
 * without list positions (`login.username`, `login.uris.uri`, `fields.value`,
 * `identity.email`, `attachments.<id>.fileName`): a list's texts in their
 * order, null where an entry has none, so a URI's checksum stands at its
 * URI's place.
 */
function storedTexts(server: ServerCipher): Map<string, Entry[]> {
  const texts = new Map<string, Entry[]>();
  const entry = (stored: ServerEncrypted): Entry => ({ stored: stored ?? null, bytes: null, taken: false });
  const one = (field: string, value: ServerEncrypted) => {
    if (typeof value === "string") texts.set(field, [entry(value)]);
  };
  const list = <T>(field: string, entries: readonly T[], text: (entry: T) => ServerEncrypted) => {
    texts.set(
      field,
      entries.map((listed) => entry(text(listed))),
    );
  };
  one("name", server.name);
  one("notes", server.notes);
  if (server.login) {
    one("login.username", server.login.username);
    one("login.password", server.login.password);
    one("login.totp", server.login.totp);
    // Only the entries decryption reads: a URI without text is none.
    const uris = (server.login.uris ?? []).filter((entry) => entry.uri);
    list(URI_FIELD, uris, (entry) => entry.uri);
    list(URI_CHECKSUM_FIELD, uris, (entry) => entry.uriChecksum);
  }
  for (const [name, value] of Object.entries(server.card ?? {})) one(`card.${name}`, value);
  for (const [name, value] of Object.entries(server.identity ?? {})) one(`identity.${name}`, value);
  for (const [name, value] of Object.entries(server.sshKey ?? {})) one(`sshKey.${name}`, value);
  list("fields.name", server.fields ?? [], (field) => field.name);
  list("fields.value", server.fields ?? [], (field) => field.value);
  list("passwordHistory.password", server.passwordHistory ?? [], (entry) => entry.password);
  for (const attachment of server.attachments ?? []) {
    one(attachmentField(attachment.id, "fileName"), attachment.fileName);
    one(attachmentField(attachment.id, "key"), attachment.key);
  }
  return texts;
}

/**
 * Encrypts an item's texts for a save over `stored`, the item as the server
 * holds it. A text equal to what a stored text of its field decrypts to goes
 * back as that stored text, each stored text at most once; the others are
 * encrypted anew. A stored text goes back as it is while the item keeps the
 * owner and item key it was stored under; after a change of key (a move to an
 * organisation) its bytes are encrypted anew under the item's key, so the
 * value is still kept exactly.
 */
export class TextSealer {
  private readonly fields: Map<string, Entry[]>;
  private readonly asStored: boolean;
  private storedKey: SymmetricKey | null | undefined;

  constructor(
    private readonly stored: ServerCipher | undefined,
    item: { id: string; organizationId: string | null; key: string | null },
    private readonly key: SymmetricKey,
    private readonly keys: UnlockedKeys,
  ) {
    const same = !!stored && stored.id === item.id && item.id !== "";
    this.fields = same ? storedTexts(stored) : new Map();
    this.asStored =
      same && (stored.organizationId ?? null) === (item.organizationId ?? null) && (stored.key ?? null) === (item.key ?? null);
  }

  /** A text that is sent even when empty; `also` names fields whose stored texts it may take after its own. */
  text(text: string, field: string, ...also: string[]): string {
    return this.storedAs(text, [field, ...also]) ?? this.encrypt(utf8Encode(text));
  }

  /** A text that is sent as null when empty, unless it was stored as an empty text. */
  optional(text: string, field: string): string | null {
    return this.storedAs(text, [field]) ?? (text === "" ? null : this.encrypt(utf8Encode(text)));
  }

  /** Key bytes, given as base64. */
  keyBytes(base64: string, field: string): string {
    const index = this.takeWhere(field, (bytes) => toBase64(bytes) === base64);
    return index >= 0 ? this.sealed(this.entries(field)[index]) : this.encrypt(fromBase64(base64));
  }

  /**
   * A website entry's texts; null for a blank URI that is not stored, which
   * is dropped. An address of the user's (`own`: typed here, or verified) goes
   * with a checksum over the same bytes, the stored one where it holds. Any
   * other may be a text the server moved there: it never gets a checksum, and
   * keeps only the one stored beside it.
   */
  uri(text: string, own: boolean): Omit<CipherBodyLoginUri, "match"> | null {
    const index = this.take(URI_FIELD, text);
    if (index < 0) {
      if (text.trim() === "") return null;
      const bytes = utf8Encode(text);
      return { uri: this.encrypt(bytes), uriChecksum: own ? this.checksum(bytes) : null };
    }
    const uri = this.entries(URI_FIELD)[index];
    const checksum = this.entries(URI_CHECKSUM_FIELD)[index];
    const stored = checksum && this.open(checksum) ? checksum : null;
    if (!own) return { uri: this.sealed(uri), uriChecksum: stored && this.sealed(stored) };
    const holds = stored && constantTimeEqual(stored.bytes!, uriChecksumBytes(uri.bytes!));
    return { uri: this.sealed(uri), uriChecksum: holds ? this.sealed(stored) : this.checksum(uri.bytes!) };
  }

  private checksum(bytes: Uint8Array): string {
    return this.encrypt(uriChecksumBytes(bytes));
  }

  /** The first stored text of these fields not yet taken that decrypts to `text`, as it is sent; null when none does. */
  private storedAs(text: string, fields: string[]): string | null {
    for (const field of fields) {
      const index = this.take(field, text);
      if (index >= 0) return this.sealed(this.entries(field)[index]);
    }
    return null;
  }

  /** Takes the first stored text of `field` not yet taken that decrypts to `text`; its index, or -1. */
  private take(field: string, text: string): number {
    return this.takeWhere(field, (bytes) => utf8Decode(bytes) === text);
  }

  private takeWhere(field: string, matches: (bytes: Uint8Array) => boolean): number {
    const entries = this.entries(field);
    const index = entries.findIndex((entry) => !entry.taken && this.open(entry) && matches(entry.bytes!));
    if (index >= 0) entries[index].taken = true;
    return index;
  }

  private sealed(entry: Entry): string {
    if (this.asStored || entry.stored === "") return entry.stored!;
    return this.encrypt(entry.bytes!);
  }

  private encrypt(bytes: Uint8Array): string {
    return serializeEncryptedString(encryptBytesSync(bytes, this.key));
  }

  private entries(field: string): Entry[] {
    return this.fields.get(field) ?? [];
  }

  /** Whether the entry's bytes could be read; a stored text that cannot be is never taken. */
  private open(entry: Entry): boolean {
    if (entry.bytes) return true;
    if (entry.stored === null) return false;
    if (entry.stored === "") {
      entry.bytes = new Uint8Array(0);
      return true;
    }
    const key = this.storedKeyOf();
    if (!key) return false;
    try {
      entry.bytes = decryptBytesSync(entry.stored, key);
      return true;
    } catch {
      return false;
    }
  }

  private storedKeyOf(): SymmetricKey | null {
    if (this.asStored) return this.key;
    if (this.storedKey === undefined) {
      try {
        this.storedKey = cipherKeySync(this.keys, this.stored!);
      } catch {
        this.storedKey = null;
      }
    }
    return this.storedKey;
  }
}
