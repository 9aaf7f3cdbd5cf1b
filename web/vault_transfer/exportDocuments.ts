// The four export documents and the export's file name. Every document is
// built whole in memory before anything is written.
import { APP_NAME } from "../server_api";
import { toBase64, toHex } from "../bytes";
import {
  CipherKind,
  type DecryptedCipher,
  type DecryptedFolder,
  deriveKeyFromSecret,
  encryptText,
  KdfAlgorithm,
  randomBytes,
  type ServerCipher,
  type ServerFolder,
  stretchKey,
  type SymmetricKey,
} from "../vault_crypto";
import { isExported, toExportItem } from "./exportItem";

export type ExportFormat = "json" | "csv" | "encrypted_json";
export type ExportType = "account" | "password";

const PROTECTED_EXPORT_ITERATIONS = 600000;

const CSV_HEADER = "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp";

/** JSON in the two-space pretty form, with no final line end. */
function documentText(value: unknown): string {
  return JSON.stringify(value, null, 2);
}

const readableFolders = (folders: readonly DecryptedFolder[]) => folders.filter((folder) => !folder.decryptionFailed);
const readableItems = (items: readonly DecryptedCipher[]) => items.filter((item) => isExported(item) && !item.decryptionFailed);

export function exportPlainJson(items: readonly DecryptedCipher[], folders: readonly DecryptedFolder[]): string {
  return documentText({
    encrypted: false,
    folders: readableFolders(folders).map(({ id, name }) => ({ id, name })),
    items: readableItems(items).map(toExportItem),
  });
}

/** A cell: quoted, with its quotes doubled, only when it holds a quote, comma or line end. */
export function csvCell(value: unknown): string {
  if (value === null || value === undefined) return "";
  const text = String(value);
  return /[",\r\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

/** The table has columns for logins and secure notes only. */
const inCsv = (item: DecryptedCipher) => item.type === CipherKind.Login || item.type === CipherKind.SecureNote;

/** How many of the exported items the CSV leaves out for their kind. */
export function leftOutOfCsv(items: readonly DecryptedCipher[]): { cards: number; identities: number; sshKeys: number } {
  const outside = readableItems(items).filter((item) => !inCsv(item));
  const count = (kind: CipherKind) => outside.filter((item) => item.type === kind).length;
  return { cards: count(CipherKind.Card), identities: count(CipherKind.Identity), sshKeys: count(CipherKind.SshKey) };
}

export function exportCsv(items: readonly DecryptedCipher[], folders: readonly DecryptedFolder[]): string {
  const folderNames = new Map(readableFolders(folders).map((folder) => [folder.id, folder.name]));
  const lines = [CSV_HEADER];
  for (const item of readableItems(items)) {
    if (!inCsv(item)) continue;
    const login = item.type === CipherKind.Login ? item.login : null;
    const cells = [
      item.folderId ? folderNames.get(item.folderId) : "",
      item.favorite ? "1" : "",
      item.type === CipherKind.Login ? "login" : "note",
      item.name,
      item.notes,
      item.fields.map((field) => `${field.name}: ${field.value}`).join("\n"),
      String(item.reprompt),
      login ? login.uris.map((entry) => entry.uri).join(",") : "",
      login?.username,
      login?.password,
      login?.totp,
    ];
    lines.push(cells.map(csvCell).join(","));
  }
  return lines.join("\n");
}

/** A version-4 UUID from the one random source. */
function randomUuid(): string {
  const bytes = randomBytes(16);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = toHex(bytes);
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

const LEFT_OUT_OF_ACCOUNT_EXPORT = new Set(["edit", "viewPassword", "organizationUseTotp", "attachments", "collectionIds"]);

/** The server's items and folders exactly as it holds them, readable only with this account's key. */
export async function exportAccountEncryptedJson(
  ciphers: readonly ServerCipher[],
  folders: readonly ServerFolder[],
  userKey: SymmetricKey,
): Promise<string> {
  const items = ciphers
    .filter((cipher) => !cipher.deletedDate && !cipher.organizationId)
    .map((cipher) => {
      const copy: Record<string, unknown> = {};
      for (const [name, value] of Object.entries(cipher)) if (!LEFT_OUT_OF_ACCOUNT_EXPORT.has(name)) copy[name] = value;
      copy.collectionIds = null;
      return copy;
    });
  return documentText({
    encrypted: true,
    encKeyValidation_DO_NOT_EDIT: await encryptText(randomUuid(), userKey),
    folders: folders.map(({ id, name }) => ({ id, name })),
    items,
  });
}

/** The plain document encrypted under a key derived from the file password. */
export async function exportPasswordProtectedJson(plainDocument: string, password: string): Promise<string> {
  // The salt is the base64 text itself, not the bytes it encodes.
  const salt = toBase64(randomBytes(16));
  const secret = await deriveKeyFromSecret(password, salt, { kdf: KdfAlgorithm.PBKDF2, kdfIterations: PROTECTED_EXPORT_ITERATIONS });
  const fileKey = await stretchKey(secret);
  return documentText({
    encrypted: true,
    passwordProtected: true,
    salt,
    kdfType: KdfAlgorithm.PBKDF2,
    kdfIterations: PROTECTED_EXPORT_ITERATIONS,
    kdfMemory: null,
    kdfParallelism: null,
    encKeyValidation_DO_NOT_EDIT: await encryptText(randomUuid(), fileKey),
    data: await encryptText(plainDocument, fileKey),
  });
}

/** quillock_export_[encrypted_]YYYY-MM-DDhhmm.(csv|json), in UTC. */
export function exportFileName(format: ExportFormat, now: Date = new Date()): string {
  const stamp = now.toISOString().replace(/[:T]/g, "").slice(0, 14);
  const encrypted = format === "encrypted_json" ? "encrypted_" : "";
  return `${APP_NAME.toLowerCase()}_export_${encrypted}${stamp}.${format === "csv" ? "csv" : "json"}`;
}
