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
import { fromBase64, toBase64, utf8Encode } from "../bytes/encoding";
import { parseEncryptedString, serializeEncryptedString } from "./encryptedString";
import { encryptOrNull } from "./optionalText";
import { sha256 } from "./primitives";
import type { CipherBody, CipherBodyLogin, CipherBodyLoginUri } from "./serverCipher";
import { decryptBytes, encryptBytes, encryptText } from "./symmetricCrypto";
import type { SymmetricKey } from "./symmetricKey";
import { cipherKey, type UnlockedKeys } from "./unlockedKeys";

export const UNDECRYPTABLE_ITEM_MESSAGE = "This item could not be decrypted, so it cannot be saved.";
export const UNREADABLE_PASSKEY_MESSAGE = "This item's passkey could not be read, so it cannot be moved.";

/**
 * The request body of an item. No new item key is ever made: the item keeps
 * its `key`, or is encrypted under its owner key when it has none.
 */
export async function encryptCipher(item: DecryptedCipher, keys: UnlockedKeys): Promise<CipherBody> {
  // Its texts hold the error marker, not the user's data.
  if (item.decryptionFailed) throw new Error(UNDECRYPTABLE_ITEM_MESSAGE);
  const key = await cipherKey(keys, item);
  const body: CipherBody = {
    type: item.type,
    organizationId: item.organizationId ?? null,
    folderId: item.folderId || null,
    favorite: item.favorite,
    reprompt: item.reprompt,
    key: item.key ?? null,
    name: await encryptText(item.name, key),
    notes: await encryptOrNull(item.notes, key),
    // The server wants the details object of the item's type even when it is empty.
    login: item.type === CipherKind.Login ? await encryptLogin(item, item.login ?? blankLogin(), keys, key) : null,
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
      cardholderName: await encryptOrNull(card.cardholderName, key),
      brand: await encryptOrNull(card.brand, key),
      number: await encryptOrNull(card.number, key),
      expMonth: await encryptOrNull(card.expMonth, key),
      expYear: await encryptOrNull(card.expYear, key),
      code: await encryptOrNull(card.code, key),
    };
  }
  if (item.type === CipherKind.Identity) {
    const identity: Record<string, string | null> = {};
    for (const [name, value] of Object.entries(item.identity ?? blankIdentity())) identity[name] = await encryptOrNull(value, key);
    body.identity = identity;
  }
  if (item.type === CipherKind.SshKey) {
    const sshKey = item.sshKey ?? blankSshKey();
    body.sshKey = {
      privateKey: await encryptOrNull(sshKey.privateKey, key),
      publicKey: await encryptOrNull(sshKey.publicKey, key),
      keyFingerprint: await encryptOrNull(sshKey.keyFingerprint, key),
    };
  }
  if (item.fields.length > 0) {
    body.fields = [];
    for (const field of item.fields) {
      body.fields.push({
        name: await encryptOrNull(field.name, key),
        value: await encryptOrNull(field.value, key),
        type: field.type,
        linkedId: field.linkedId ?? null,
      });
    }
  }
  if (item.passwordHistory.length > 0) {
    body.passwordHistory = [];
    for (const entry of item.passwordHistory) {
      body.passwordHistory.push({ password: await encryptText(entry.password, key), lastUsedDate: entry.lastUsedDate });
    }
  }
  // Re-wrapped under the current item key, which changes when the item moves to
  // an organisation. The server refuses entries without a key, so those stay out.
  const keyed = item.attachments.filter((attachment) => attachment.key);
  if (keyed.length > 0) {
    const attachments: NonNullable<CipherBody["attachments2"]> = {};
    for (const attachment of keyed) {
      attachments[attachment.id] = {
        fileName: await encryptText(attachment.fileName, key),
        key: serializeEncryptedString(await encryptBytes(fromBase64(attachment.key!), key)),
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

async function encryptLogin(item: DecryptedCipher, login: LoginDetails, keys: UnlockedKeys, key: SymmetricKey): Promise<CipherBodyLogin> {
  const uris: CipherBodyLoginUri[] = [];
  for (const entry of login.uris) {
    if (entry.uri.trim() === "") continue;
    // Sent as typed; the checksum covers the same untrimmed text.
    uris.push({
      uri: await encryptText(entry.uri, key),
      uriChecksum: await encryptText(toBase64(await sha256(utf8Encode(entry.uri))), key),
      match: entry.match ?? null,
    });
  }
  const body: CipherBodyLogin = {
    username: await encryptOrNull(login.username, key),
    password: await encryptOrNull(login.password, key),
    totp: await encryptOrNull(login.totp, key),
    passwordRevisionDate: login.passwordRevisionDate ?? null,
    uris: uris.length > 0 ? uris : null,
  };
  // The server keeps only what is sent, so passkeys always go back.
  if (login.passkeys) body.fido2Credentials = await keptPasskeys(item, login.passkeys, keys, key);
  return withUnread(body, login.unread);
}

/**
 * The passkeys as they came while the item key they are encrypted with is
 * still in use; after a change of key (a move to an organisation) each of
 * their encrypted texts is re-encrypted under the new key, the rest kept.
 */
async function keptPasskeys(item: DecryptedCipher, passkeys: KeptPasskeys, keys: UnlockedKeys, key: SymmetricKey): Promise<unknown[]> {
  if (passkeys.organizationId === (item.organizationId ?? null) && passkeys.key === (item.key ?? null)) return passkeys.credentials;
  const credentials: unknown[] = [];
  try {
    const previous = await cipherKey(keys, passkeys);
    for (const credential of passkeys.credentials) {
      if (typeof credential !== "object" || credential === null) throw new Error("not an object");
      const moved: Record<string, unknown> = {};
      for (const [name, value] of Object.entries(credential)) {
        moved[name] = isEncryptedText(value)
          ? serializeEncryptedString(await encryptBytes(await decryptBytes(value, previous), key))
          : value;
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
