import {
  blankCard,
  blankIdentity,
  blankLogin,
  blankSshKey,
  type DecryptedCipher,
  type KeptPasskeys,
  type LoginDetails,
} from "./decryptedCipher";
import { CipherKind } from "./enums";
import { parseEncryptedString, serializeEncryptedString } from "./encryptedString";
import { attachmentField, TextSealer } from "./textSealer";
import type { CipherBody, CipherBodyLogin, CipherBodyLoginUri, ServerCipher } from "./serverCipher";
import { decryptBytesSync, encryptBytesSync } from "./symmetricCrypto";
import type { SymmetricKey } from "./symmetricKey";
import { cipherKeySync, type UnlockedKeys } from "./unlockedKeys";

export const UNDECRYPTABLE_ITEM_MESSAGE = "This item could not be decrypted, so it cannot be saved.";
export const UNREADABLE_PASSKEY_MESSAGE = "This item's passkey could not be read, so it cannot be moved.";

/**
 * The request body of an item. No new item key is ever made: the item keeps
 * its `key`, or is encrypted under its owner key when it has none. `stored`
 * is the item as the server holds it, whose texts go back as they are
 * wherever the item's are still the same.
 */
export async function encryptCipher(item: DecryptedCipher, keys: UnlockedKeys, stored?: ServerCipher): Promise<CipherBody> {
  return encryptCipherSync(item, keys, stored);
}

/**
 * The same, synchronously: every step is plain computation, and a bulk
 * encryption (an import) would spend more on a promise per value than on the
 * value itself.
 */
export function encryptCipherSync(item: DecryptedCipher, keys: UnlockedKeys, stored?: ServerCipher): CipherBody {
  // Its texts hold the error marker, not the user's data.
  if (item.decryptionFailed) throw new Error(UNDECRYPTABLE_ITEM_MESSAGE);
  const key = cipherKeySync(keys, item);
  // Every text goes through it, so none the user left alone is rewritten.
  const seal = new TextSealer(stored, item, key, keys);
  const body: CipherBody = {
    type: item.type,
    organizationId: item.organizationId ?? null,
    folderId: item.folderId || null,
    favorite: item.favorite,
    reprompt: item.reprompt,
    key: item.key ?? null,
    name: seal.text(item.name, "name"),
    notes: seal.optional(item.notes, "notes"),
    // The server wants the details object of the item's type even when it is empty.
    login: item.type === CipherKind.Login ? encryptLogin(item, item.login ?? blankLogin(), keys, key, seal) : null,
    card: null,
    identity: null,
    secureNote: item.type === CipherKind.SecureNote ? { type: 0 } : null,
    sshKey: null,
    lastKnownRevisionDate: item.revisionDate || null,
    fields: null,
    passwordHistory: null,
  };
  if (item.type === CipherKind.Card) {
    const card = item.card ?? blankCard();
    body.card = {
      cardholderName: seal.optional(card.cardholderName, "card.cardholderName"),
      brand: seal.optional(card.brand, "card.brand"),
      number: seal.optional(card.number, "card.number"),
      expMonth: seal.optional(card.expMonth, "card.expMonth"),
      expYear: seal.optional(card.expYear, "card.expYear"),
      code: seal.optional(card.code, "card.code"),
    };
  }
  if (item.type === CipherKind.Identity) {
    const identity: Record<string, string | null> = {};
    for (const [name, value] of Object.entries(item.identity ?? blankIdentity())) identity[name] = seal.optional(value, `identity.${name}`);
    body.identity = identity;
  }
  if (item.type === CipherKind.SshKey) {
    const sshKey = item.sshKey ?? blankSshKey();
    body.sshKey = {
      privateKey: seal.optional(sshKey.privateKey, "sshKey.privateKey"),
      publicKey: seal.optional(sshKey.publicKey, "sshKey.publicKey"),
      keyFingerprint: seal.optional(sshKey.keyFingerprint, "sshKey.keyFingerprint"),
    };
  }
  if (item.fields.length > 0) {
    body.fields = [];
    for (const field of item.fields) {
      body.fields.push({
        name: seal.optional(field.name, "fields.name"),
        value: seal.optional(field.value, "fields.value"),
        type: field.type,
        linkedId: field.linkedId ?? null,
      });
    }
  }
  if (item.passwordHistory.length > 0) {
    body.passwordHistory = [];
    for (const entry of item.passwordHistory) {
      // A password this save replaced takes the text it was stored as.
      const password = seal.text(entry.password, "passwordHistory.password", "login.password");
      body.passwordHistory.push({ password, lastUsedDate: entry.lastUsedDate });
    }
  }
  // Re-wrapped under the current item key, which changes when the item moves to
  // an organisation. The server refuses entries without a key, so those stay out.
  const keyed = item.attachments.filter((attachment) => attachment.key);
  if (keyed.length > 0) {
    const attachments: NonNullable<CipherBody["attachments2"]> = {};
    for (const attachment of keyed) {
      attachments[attachment.id] = {
        fileName: seal.text(attachment.fileName, attachmentField(attachment.id, "fileName")),
        key: seal.keyBytes(attachment.key!, attachmentField(attachment.id, "key")),
      };
    }
    body.attachments2 = attachments;
  }
  return withUnread(body, item.unread);
}

/** The members this client does not read, after its own, which they never replace. */
function withUnread<T extends object>(body: T, unread: Record<string, unknown> | undefined): T {
  if (!unread) return body;
  const out: Record<string, unknown> = { ...(body as Record<string, unknown>) };
  for (const [name, value] of Object.entries(unread)) if (!(name in out)) out[name] = value;
  return out as T;
}

function encryptLogin(
  item: DecryptedCipher,
  login: LoginDetails,
  keys: UnlockedKeys,
  key: SymmetricKey,
  seal: TextSealer,
): CipherBodyLogin {
  const uris: CipherBodyLoginUri[] = [];
  for (const entry of login.uris) {
    // Sent as typed; the checksum covers the same untrimmed text.
    const texts = seal.uri(entry.uri, entry.verified !== false);
    if (texts) uris.push({ ...texts, match: entry.match ?? null });
  }
  const body: CipherBodyLogin = {
    username: seal.optional(login.username, "login.username"),
    password: seal.optional(login.password, "login.password"),
    totp: seal.optional(login.totp, "login.totp"),
    passwordRevisionDate: login.passwordRevisionDate ?? null,
    uris: uris.length > 0 ? uris : null,
  };
  // The server keeps only what is sent, so passkeys always go back.
  if (login.passkeys) body.fido2Credentials = keptPasskeys(item, login.passkeys, keys, key);
  return withUnread(body, login.unread);
}

/**
 * The passkeys as they came while the item key they are encrypted with is
 * still in use; after a change of key (a move to an organisation) each of
 * their encrypted texts is re-encrypted under the new key, the rest kept.
 */
function keptPasskeys(item: DecryptedCipher, passkeys: KeptPasskeys, keys: UnlockedKeys, key: SymmetricKey): unknown[] {
  if (passkeys.organizationId === (item.organizationId ?? null) && passkeys.key === (item.key ?? null)) return passkeys.credentials;
  const credentials: unknown[] = [];
  try {
    const previous = cipherKeySync(keys, passkeys);
    for (const credential of passkeys.credentials) {
      if (typeof credential !== "object" || credential === null) throw new Error("not an object");
      const moved: Record<string, unknown> = {};
      for (const [name, value] of Object.entries(credential)) {
        moved[name] = isEncryptedText(value) ? serializeEncryptedString(encryptBytesSync(decryptBytesSync(value, previous), key)) : value;
      }
      credentials.push(moved);
    }
  } catch {
    // Sending them as they are would leave passkeys the new key cannot read.
    throw new Error(UNREADABLE_PASSKEY_MESSAGE);
  }
  return credentials;
}

function isEncryptedText(value: unknown): value is string {
  if (typeof value !== "string") return false;
  try {
    parseEncryptedString(value);
    return true;
  } catch {
    return false;
  }
}
