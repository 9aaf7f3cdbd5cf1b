// The item form of the JSON exports, shared by the plain document and the
// import, which reads its own exports back through it.
import { CipherKind, type DecryptedCipher, type DecryptedFolder } from "../vault_crypto";

export interface ExportLoginUri {
  match: number | null;
  uri: string;
}

export interface ExportLogin {
  fido2Credentials: unknown[];
  uris: ExportLoginUri[];
  username: string | null;
  password: string | null;
  totp: string | null;
}

export interface ExportField {
  name: string;
  value: string;
  type: number;
  linkedId: number | null;
}

/** Members in the order the document writes them; absent ones are left out. */
export interface ExportItem {
  passwordHistory: { password: string; lastUsedDate: string }[] | null;
  revisionDate: string;
  creationDate: string;
  deletedDate: string | null;
  id: string;
  organizationId: string | null;
  folderId: string | null;
  type: number;
  reprompt: number;
  name: string;
  notes: string | null;
  favorite: boolean;
  fields?: ExportField[];
  collectionIds: string[] | null;
  login?: ExportLogin;
  secureNote?: { type: number };
  card?: Record<string, string | null>;
  identity?: Record<string, string | null>;
  sshKey?: { privateKey: string; publicKey: string; keyFingerprint: string };
}

const emptyAsNull = (text: string | null | undefined): string | null => (text ? text : null);

function nullForEmpty(details: object): Record<string, string | null> {
  const out: Record<string, string | null> = {};
  for (const [name, value] of Object.entries(details)) out[name] = emptyAsNull(value as string | null | undefined);
  return out;
}

export function toExportItem(item: DecryptedCipher): ExportItem {
  const out: ExportItem = {
    passwordHistory:
      item.passwordHistory.length > 0 ? item.passwordHistory.map(({ password, lastUsedDate }) => ({ password, lastUsedDate })) : null,
    revisionDate: item.revisionDate,
    creationDate: item.creationDate,
    deletedDate: item.deletedDate ?? null,
    id: item.id,
    organizationId: item.organizationId ?? null,
    folderId: item.folderId || null,
    type: item.type,
    reprompt: item.reprompt,
    name: item.name,
    notes: emptyAsNull(item.notes),
    favorite: item.favorite,
    fields: undefined,
    collectionIds: item.collectionIds.length > 0 ? [...item.collectionIds] : null,
  };
  if (item.fields.length > 0) {
    out.fields = item.fields.map((field) => ({ name: field.name, value: field.value, type: field.type, linkedId: field.linkedId ?? null }));
  } else {
    delete out.fields;
  }
  if (item.type === CipherKind.Login && item.login) {
    out.login = {
      // Passkeys are bound to this vault's keys and never leave it.
      fido2Credentials: [],
      uris: item.login.uris.map((entry) => ({ match: entry.match ?? null, uri: entry.uri })),
      username: emptyAsNull(item.login.username),
      password: emptyAsNull(item.login.password),
      totp: emptyAsNull(item.login.totp),
    };
  } else if (item.type === CipherKind.SecureNote && item.secureNote) {
    out.secureNote = { type: 0 };
  } else if (item.type === CipherKind.Card && item.card) {
    out.card = nullForEmpty(item.card);
  } else if (item.type === CipherKind.Identity && item.identity) {
    out.identity = nullForEmpty(item.identity);
  } else if (item.type === CipherKind.SshKey && item.sshKey) {
    const { privateKey, publicKey, keyFingerprint } = item.sshKey;
    out.sshKey = { privateKey, publicKey, keyFingerprint };
  }
  return out;
}

/** The items every export writes: the personal vault, outside the trash. */
export function isExported(item: DecryptedCipher): boolean {
  return !item.organizationId && !item.deletedDate;
}

/**
 * How many of the exported items and of the folders could not be decrypted:
 * the plain forms leave them out rather than write their placeholders.
 */
export function unreadableForExport(
  items: readonly DecryptedCipher[],
  folders: readonly DecryptedFolder[],
): { items: number; folders: number } {
  return {
    items: items.filter((item) => isExported(item) && item.decryptionFailed).length,
    folders: folders.filter((folder) => folder.decryptionFailed).length,
  };
}
