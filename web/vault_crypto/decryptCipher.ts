import {
  type AttachmentInfo,
  type CardDetails,
  type CustomField,
  DECRYPTION_FAILED_NAME,
  type DecryptedCipher,
  type IdentityDetails,
  type LoginDetails,
  type SshKeyDetails,
} from "./decryptedCipher";
import { toBase64 } from "./encoding";
import { decryptOrEmpty } from "./optionalText";
import type { ServerAttachment, ServerCard, ServerCipher, ServerField, ServerLogin, ServerSshKey } from "./serverCipher";
import { decryptBytes } from "./symmetricCrypto";
import type { SymmetricKey } from "./symmetricKey";
import { cipherKey, type UnlockedKeys } from "./unlockedKeys";

/**
 * Decrypts an item; never fails. On the first failure the item keeps the
 * parts completed so far, is named "[error: cannot decrypt]" and flagged, so
 * that one bad record never stops a sync and is never saved over the real data.
 */
export async function decryptCipher(server: ServerCipher, keys: UnlockedKeys): Promise<DecryptedCipher> {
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
  try {
    const key = await cipherKey(keys, server);
    item.name = await decryptOrEmpty(server.name, key);
    item.notes = await decryptOrEmpty(server.notes, key);
    if (server.login) item.login = await decryptLogin(server, server.login, key);
    if (server.card) item.card = await decryptCard(server.card, key);
    if (server.identity) item.identity = await decryptIdentity(server.identity, key);
    if (server.sshKey) item.sshKey = await decryptSshKey(server.sshKey, key);
    for (const field of server.fields ?? []) item.fields.push(await decryptField(field, key));
    for (const entry of server.passwordHistory ?? []) {
      item.passwordHistory.push({ password: await decryptOrEmpty(entry.password, key), lastUsedDate: entry.lastUsedDate });
    }
    for (const attachment of server.attachments ?? []) item.attachments.push(await decryptAttachment(attachment, key));
  } catch (error) {
    console.warn("Failed to decrypt cipher", server.id, error);
    item.name = DECRYPTION_FAILED_NAME;
    item.decryptionFailed = true;
  }
  return item;
}

async function decryptLogin(server: ServerCipher, login: ServerLogin, key: SymmetricKey): Promise<LoginDetails> {
  const uris = [];
  for (const entry of login.uris ?? []) {
    if (!entry.uri) continue;
    uris.push({ uri: await decryptOrEmpty(entry.uri, key), match: entry.match ?? null });
  }
  const credentials = login.fido2Credentials ?? [];
  return {
    username: await decryptOrEmpty(login.username, key),
    password: await decryptOrEmpty(login.password, key),
    totp: await decryptOrEmpty(login.totp, key),
    passwordRevisionDate: login.passwordRevisionDate ?? null,
    uris,
    hasPasskey: credentials.length > 0,
    passkeys:
      credentials.length > 0
        ? { credentials, organizationId: server.organizationId ?? null, key: server.key ?? null }
        : null,
  };
}

async function decryptCard(card: ServerCard, key: SymmetricKey): Promise<CardDetails> {
  return {
    cardholderName: await decryptOrEmpty(card.cardholderName, key),
    brand: await decryptOrEmpty(card.brand, key),
    number: await decryptOrEmpty(card.number, key),
    expMonth: await decryptOrEmpty(card.expMonth, key),
    expYear: await decryptOrEmpty(card.expYear, key),
    code: await decryptOrEmpty(card.code, key),
  };
}

async function decryptIdentity(identity: Record<string, string | null | undefined>, key: SymmetricKey): Promise<IdentityDetails> {
  const out: Record<string, string> = {};
  for (const [name, value] of Object.entries(identity)) out[name] = await decryptOrEmpty(value, key);
  // Exactly the keys the server sent, which are normally all eighteen.
  return out as unknown as IdentityDetails;
}

async function decryptSshKey(sshKey: ServerSshKey, key: SymmetricKey): Promise<SshKeyDetails> {
  return {
    privateKey: await decryptOrEmpty(sshKey.privateKey, key),
    publicKey: await decryptOrEmpty(sshKey.publicKey, key),
    keyFingerprint: await decryptOrEmpty(sshKey.keyFingerprint, key),
  };
}

async function decryptField(field: ServerField, key: SymmetricKey): Promise<CustomField> {
  return {
    name: await decryptOrEmpty(field.name, key),
    value: await decryptOrEmpty(field.value, key),
    type: field.type,
    linkedId: field.linkedId ?? null,
  };
}

async function decryptAttachment(attachment: ServerAttachment, key: SymmetricKey): Promise<AttachmentInfo> {
  return {
    id: attachment.id,
    url: attachment.url,
    fileName: await decryptOrEmpty(attachment.fileName, key),
    key: attachment.key ? toBase64(await decryptBytes(attachment.key, key)) : null,
    size: attachment.size,
    sizeName: attachment.sizeName,
  };
}
