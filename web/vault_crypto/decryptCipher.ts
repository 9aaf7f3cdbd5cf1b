import {
  type AttachmentInfo,
  type CardDetails,
  type CustomField,
  DECRYPTION_FAILED_NAME,
  type DecryptedCipher,
  type IdentityDetails,
  type LoginDetails,
  type LoginUri,
  type SshKeyDetails,
} from "./decryptedCipher";
import { toBase64, utf8Decode } from "../bytes";
import { decryptOrEmptySync as decryptOrEmpty } from "./optionalText";
import type { ServerAttachment, ServerCard, ServerCipher, ServerField, ServerLogin, ServerSshKey } from "./serverCipher";
import { decryptBytesSync } from "./symmetricCrypto";
import type { SymmetricKey } from "./symmetricKey";
import { uriChecksumHolds } from "./uriChecksum";
import { cipherKeySync, type UnlockedKeys } from "./unlockedKeys";

// What decryption reads, and what only the server writes (never sent back).
const READ_ITEM_MEMBERS = new Set([
  "id",
  "organizationId",
  "folderId",
  "type",
  "favorite",
  "edit",
  "viewPassword",
  "organizationUseTotp",
  "reprompt",
  "key",
  "name",
  "notes",
  "login",
  "card",
  "identity",
  "secureNote",
  "sshKey",
  "fields",
  "passwordHistory",
  "attachments",
  "collectionIds",
  "creationDate",
  "revisionDate",
  "deletedDate",
  "object",
  "data",
  "permissions",
]);
const READ_LOGIN_MEMBERS = new Set(["username", "password", "totp", "passwordRevisionDate", "uris", "fido2Credentials"]);

/** The members outside `read`, or nothing when there are none. */
function unreadMembers(record: object, read: ReadonlySet<string>): Record<string, unknown> | undefined {
  // Nothing is made for the many records that have none.
  let rest: [string, unknown][] | undefined;
  for (const name of Object.keys(record)) if (!read.has(name)) (rest ??= []).push([name, (record as Record<string, unknown>)[name]]);
  return rest && Object.fromEntries(rest);
}

/**
 * Decrypts an item; never fails. On the first failure the item keeps the
 * parts completed so far, is named "[error: cannot decrypt]" and flagged, so
 * that one bad record never stops a sync and is never saved over the real data.
 */
export async function decryptCipher(server: ServerCipher, keys: UnlockedKeys): Promise<DecryptedCipher> {
  return decryptCipherSync(server, keys);
}

/** Where the failure of one item is told; a worker collects them for the page. */
export type CipherFailureReport = (id: string, error: unknown) => void;

/** The console warning of an item that cannot be decrypted: its id and the error, never a value. */
export const warnCipherFailure: CipherFailureReport = (id, error) => console.warn("Failed to decrypt cipher", id, error);

/** The same, without a promise per value: the form a whole vault is decrypted in. */
export function decryptCipherSync(
  server: ServerCipher,
  keys: UnlockedKeys,
  report: CipherFailureReport = warnCipherFailure,
): DecryptedCipher {
  const item: DecryptedCipher = {
    id: server.id,
    organizationId: server.organizationId ?? null,
    folderId: server.folderId ?? null,
    type: server.type,
    name: "",
    notes: "",
    favorite: server.favorite ?? false,
    edit: server.edit ?? true,
    viewPassword: server.viewPassword ?? true,
    organizationUseTotp: server.organizationUseTotp ?? true,
    reprompt: server.reprompt ?? 0,
    login: null,
    card: null,
    identity: null,
    secureNote: server.secureNote ?? null,
    sshKey: null,
    fields: [],
    passwordHistory: [],
    attachments: [],
    collectionIds: server.collectionIds ?? [],
    creationDate: server.creationDate ?? "",
    revisionDate: server.revisionDate ?? "",
    deletedDate: server.deletedDate ?? null,
    key: server.key ?? null,
  };
  const unread = unreadMembers(server, READ_ITEM_MEMBERS);
  if (unread) item.unread = unread;
  try {
    const key = cipherKeySync(keys, server);
    item.name = decryptOrEmpty(server.name, key);
    item.notes = decryptOrEmpty(server.notes, key);
    if (server.login) item.login = decryptLogin(server, server.login, key);
    if (server.card) item.card = decryptCard(server.card, key);
    if (server.identity) item.identity = decryptIdentity(server.identity, key);
    if (server.sshKey) item.sshKey = decryptSshKey(server.sshKey, key);
    for (const field of server.fields ?? []) item.fields.push(decryptField(field, key));
    for (const entry of server.passwordHistory ?? []) {
      item.passwordHistory.push({ password: decryptOrEmpty(entry.password, key), lastUsedDate: entry.lastUsedDate });
    }
    for (const attachment of server.attachments ?? []) item.attachments.push(decryptAttachment(attachment, key));
  } catch (error) {
    report(server.id, error);
    item.name = DECRYPTION_FAILED_NAME;
    item.decryptionFailed = true;
  }
  return item;
}

function decryptLogin(server: ServerCipher, login: ServerLogin, key: SymmetricKey): LoginDetails {
  const uris: LoginUri[] = [];
  for (const entry of login.uris ?? []) {
    if (!entry.uri) continue;
    const bytes = decryptBytesSync(entry.uri, key);
    uris.push({ uri: utf8Decode(bytes), match: entry.match ?? null, verified: uriChecksumHolds(entry.uriChecksum, bytes, key) });
  }
  const credentials = login.fido2Credentials ?? [];
  const unread = unreadMembers(login, READ_LOGIN_MEMBERS);
  return {
    ...(unread ? { unread } : {}),
    username: decryptOrEmpty(login.username, key),
    password: decryptOrEmpty(login.password, key),
    totp: decryptOrEmpty(login.totp, key),
    passwordRevisionDate: login.passwordRevisionDate ?? null,
    uris,
    hasPasskey: credentials.length > 0,
    passkeys: credentials.length > 0 ? { credentials, organizationId: server.organizationId ?? null, key: server.key ?? null } : null,
  };
}

function decryptCard(card: ServerCard, key: SymmetricKey): CardDetails {
  return {
    cardholderName: decryptOrEmpty(card.cardholderName, key),
    brand: decryptOrEmpty(card.brand, key),
    number: decryptOrEmpty(card.number, key),
    expMonth: decryptOrEmpty(card.expMonth, key),
    expYear: decryptOrEmpty(card.expYear, key),
    code: decryptOrEmpty(card.code, key),
  };
}

function decryptIdentity(identity: Record<string, string | null | undefined>, key: SymmetricKey): IdentityDetails {
  const out: Record<string, string> = {};
  for (const [name, value] of Object.entries(identity)) out[name] = decryptOrEmpty(value, key);
  // Exactly the keys the server sent, which are normally all eighteen.
  return out as unknown as IdentityDetails;
}

function decryptSshKey(sshKey: ServerSshKey, key: SymmetricKey): SshKeyDetails {
  return {
    privateKey: decryptOrEmpty(sshKey.privateKey, key),
    publicKey: decryptOrEmpty(sshKey.publicKey, key),
    keyFingerprint: decryptOrEmpty(sshKey.keyFingerprint, key),
  };
}

function decryptField(field: ServerField, key: SymmetricKey): CustomField {
  return {
    name: decryptOrEmpty(field.name, key),
    value: decryptOrEmpty(field.value, key),
    type: field.type,
    linkedId: field.linkedId ?? null,
  };
}

function decryptAttachment(attachment: ServerAttachment, key: SymmetricKey): AttachmentInfo {
  return {
    id: attachment.id,
    url: attachment.url,
    fileName: decryptOrEmpty(attachment.fileName, key),
    key: attachment.key ? toBase64(decryptBytesSync(attachment.key, key)) : null,
    size: attachment.size,
    sizeName: attachment.sizeName,
  };
}
