// Reads an import source in the chosen format into new items and their folders.
import {
  decryptCipher,
  decryptText,
  deriveKeyFromSecret,
  type KdfConfig,
  KdfAlgorithm,
  type ServerCipher,
  stretchKey,
  type SymmetricKey,
} from "../vault_crypto";
import { parseBitwardenCsv, parseBrowserCsv } from "./csvDialects";
import { toExportItem } from "./exportItem";
import type { ImportFormatValue } from "./importFormats";
import { importItemProblem, importItemToCipher, numeric } from "./importItemToCipher";
import { ImportCollector, type ImportParseResult } from "./importResult";
import { parseCsv } from "./parseCsv";

export class FilePasswordRequiredError extends Error {
  constructor() {
    super("This file is password protected. Please enter the file password.");
    this.name = "FilePasswordRequiredError";
  }
}

const INVALID_FILE_PASSWORD = "Invalid file password.";
const OTHER_ACCOUNT_FILE = "This export was encrypted by a different account and cannot be imported here.";

export interface ImportKeys {
  userKey: SymmetricKey;
  /** The file password; empty or absent counts as none. */
  password?: string | null;
}

type Loose = Record<string, unknown>;
const isObject = (value: unknown): value is Loose => typeof value === "object" && value !== null && !Array.isArray(value);
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

export async function parseImportFile(format: ImportFormatValue, text: string, keys: ImportKeys): Promise<ImportParseResult> {
  switch (format) {
    case "bitwardenjson":
      return parseBitwardenJson(text, keys);
    case "bitwardencsv":
      return parseBitwardenCsv(parseCsv(text));
    case "firefoxcsv":
      return parseBrowserCsv(parseCsv(text), true);
    case "chromecsv":
    case "genericcsv":
      return parseBrowserCsv(parseCsv(text), false);
  }
}

const whole = (value: unknown, min: number, max: number): value is number =>
  typeof value === "number" && Number.isInteger(value) && value >= min && value <= max;

/**
 * The key-derivation settings of a password-protected file, checked before
 * any derivation: the file is outside input, and unbounded settings would
 * let it stall the page or exhaust its memory.
 */
export function fileKdfConfig(file: Loose): KdfConfig {
  if (typeof file.salt !== "string") throw new Error("The file's salt is missing or is not text.");
  const kdf = file.kdfType;
  if (kdf !== KdfAlgorithm.PBKDF2 && kdf !== KdfAlgorithm.Argon2id) {
    throw new Error("The file's key-derivation type is not supported; it must be 0 (PBKDF2) or 1 (Argon2id).");
  }
  if (kdf === KdfAlgorithm.PBKDF2) {
    if (!whole(file.kdfIterations, 100_000, 2_000_000)) {
      throw new Error("The file's PBKDF2 iterations must be a whole number from 100,000 to 2,000,000.");
    }
    return { kdf, kdfIterations: file.kdfIterations };
  }
  if (!whole(file.kdfIterations, 1, 10)) throw new Error("The file's Argon2id iterations must be a whole number from 1 to 10.");
  const memory = file.kdfMemory ?? null;
  if (memory !== null && !whole(memory, 15, 1024)) {
    throw new Error("The file's Argon2id memory must be a whole number from 15 to 1024 MiB.");
  }
  const parallelism = file.kdfParallelism ?? null;
  if (parallelism !== null && !whole(parallelism, 1, 16)) {
    throw new Error("The file's Argon2id parallelism must be a whole number from 1 to 16.");
  }
  return { kdf, kdfIterations: file.kdfIterations, kdfMemory: memory, kdfParallelism: parallelism };
}

async function openProtectedFile(file: Loose, password: string | null | undefined): Promise<unknown> {
  if (!password) throw new FilePasswordRequiredError();
  const config = fileKdfConfig(file);
  const fileKey = await stretchKey(await deriveKeyFromSecret(password, file.salt as string, config));
  try {
    await decryptText(file.encKeyValidation_DO_NOT_EDIT as string, fileKey);
  } catch {
    throw new Error(INVALID_FILE_PASSWORD);
  }
  let data: string;
  try {
    data = await decryptText(file.data as string, fileKey);
  } catch {
    throw new Error("The file's data could not be decrypted.");
  }
  return JSON.parse(data);
}

function unreadableMessage(items: number, folders: number): string {
  const parts = [];
  if (items > 0) parts.push(`${items} item(s)`);
  if (folders > 0) parts.push(`${folders} folder(s)`);
  return `${parts.join(" and ")} in this file could not be decrypted, so nothing was imported.`;
}

/** An account-restricted document as plain items; refused whole when any part does not decrypt. */
async function openAccountDocument(document: Loose, userKey: SymmetricKey): Promise<{ folders: Loose[]; items: Loose[] }> {
  try {
    await decryptText(document.encKeyValidation_DO_NOT_EDIT as string, userKey);
  } catch {
    throw new Error(OTHER_ACCOUNT_FILE);
  }
  const keys = { userKey, orgKeys: new Map<string, SymmetricKey>() };
  const folders = await Promise.all(
    list(document.folders).map(async (folder) => {
      if (!isObject(folder)) return null;
      try {
        return { id: folder.id, name: folder.name ? await decryptText(folder.name as string, userKey) : "" };
      } catch {
        return null;
      }
    }),
  );
  const items = await Promise.all(
    list(document.items).map(async (item) => {
      if (!isObject(item)) return null;
      try {
        const server = { ...item, type: numeric(item.type), organizationId: null, attachments: null } as unknown as ServerCipher;
        const decrypted = await decryptCipher(server, keys);
        if (decrypted.decryptionFailed) return null;
        return { ...toExportItem(decrypted), folderId: decrypted.folderId } as unknown as Loose;
      } catch {
        return null;
      }
    }),
  );
  const badItems = items.filter((item) => item === null).length;
  const badFolders = folders.filter((folder) => folder === null).length;
  // A placeholder item on the server would hide the loss until someone opened it.
  if (badItems > 0 || badFolders > 0) throw new Error(unreadableMessage(badItems, badFolders));
  return { folders: folders as Loose[], items: items as Loose[] };
}

/** The entries of a list of the file, each an object, or the file is refused naming the first that is not. */
function fileEntries(document: Loose, member: "items" | "folders"): Loose[] {
  const value = document[member];
  if (value === null || value === undefined) return [];
  if (!Array.isArray(value)) throw new Error(`The file's ${member} are not a list, so nothing was imported.`);
  const what = member === "items" ? "Item" : "Folder";
  const bad = value.findIndex((entry) => !isObject(entry));
  if (bad >= 0) throw new Error(`${what} ${bad + 1} in this file is not an object, so nothing was imported.`);
  return value as Loose[];
}

/** The name that helps find an entry, shortened: a crafted file's name could be any length. */
function shownName(name: unknown): string {
  if (typeof name !== "string" || name === "") return "";
  return ` ("${name.length > 40 ? name.slice(0, 40) + "…" : name}")`;
}

/** Refuses the file at the first item this import would not read whole. */
function checkItems(items: Loose[], namesAreText: boolean): void {
  items.forEach((item, index) => {
    const problem = importItemProblem(item);
    if (problem === null) return;
    throw new Error(`Item ${index + 1}${namesAreText ? shownName(item.name) : ""} in this file ${problem}, so nothing was imported.`);
  });
}

async function parseBitwardenJson(text: string, keys: ImportKeys): Promise<ImportParseResult> {
  let document: unknown = JSON.parse(text);
  if (isObject(document) && document.encrypted === true && document.passwordProtected === true) {
    document = await openProtectedFile(document, keys.password);
  }
  if (!isObject(document)) throw new Error("This file is not a Bitwarden / Vaultwarden JSON export, so nothing was imported.");
  let folders = fileEntries(document, "folders");
  let items = fileEntries(document, "items");
  const encrypted = document.encrypted === true;
  checkItems(items, !encrypted);
  if (encrypted) {
    ({ folders, items } = await openAccountDocument({ ...document, folders, items }, keys.userKey));
  } else {
    const unnamed = folders.findIndex((folder) => typeof folder.name !== "string");
    if (unnamed >= 0) throw new Error(`Folder ${unnamed + 1} in this file has no name, so nothing was imported.`);
  }

  const folderNames = new Map<unknown, string>();
  for (const folder of folders) folderNames.set(folder.id, folder.name as string);
  const collector = new ImportCollector();
  for (const item of items) {
    const folderName = item.folderId === null || item.folderId === undefined ? undefined : folderNames.get(item.folderId);
    collector.add(importItemToCipher(item), folderName);
  }
  return collector.result;
}
