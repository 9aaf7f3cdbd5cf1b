// The import after the user confirmed it: the items are encrypted (in the
// workers where there are any), split into requests under the server's size
// limit and sent one after another, with progress after every step. Each
// request the server answered is applied for good, so a failure after the
// first says exactly how many items are in the vault already.
import type { ImportBody } from "../server_api";
import { type CipherBody, type DecryptedCipher, encryptTextSync, type SymmetricKey } from "../vault_crypto";
import { type EncryptedImportItem, type ImportFolder, planImportRequests } from "./importRequests";
import type { ImportParseResult } from "./importResult";

export interface ImportProgress {
  total: number;
  read: number;
  encrypted: number;
  sent: number;
}

/** The items as request bodies, and the byte length of each body's JSON. */
export interface EncryptedItems {
  bodies: CipherBody[];
  bytes: number[];
}

/** What the import reaches outside: the encryption and the two server calls. */
export interface ImportRoad {
  encrypt(items: readonly DecryptedCipher[], userKey: SymmetricKey, progress: (done: number) => void): Promise<EncryptedItems>;
  /** Makes a folder of this name and answers its id. */
  createFolder(name: string): Promise<string>;
  send(body: ImportBody): Promise<void>;
}

export interface ImportOptions {
  road: ImportRoad;
  /** The existing folder that every item goes into (the parse result then names only it). */
  destinationId?: string;
  progress?: (progress: ImportProgress) => void;
}

const reasonOf = (error: unknown) => ((error instanceof Error && error.message) || "Import failed").replace(/\.$/, "");

/** A failure after some of the items are on the server; `imported` says how many. */
export class PartialImportError extends Error {
  constructor(
    readonly imported: number,
    readonly total: number,
    cause: unknown,
  ) {
    super(
      `The import stopped after ${imported} of ${total} item(s): ${reasonOf(cause)}. ` +
        `Those ${imported} item(s) are in your vault; importing the same file again would add them a second time.`,
      { cause },
    );
    this.name = "PartialImportError";
  }
}

/** A failure before any item was imported, after folders were made for them. */
function emptyFoldersError(created: number, cause: unknown): Error {
  return new Error(`${reasonOf(cause)}. No items were imported; the ${created} folder(s) made for them are in your vault, empty.`, {
    cause,
  });
}

/** Imports every item of `result`; answers how many, or throws with what was imported. */
export async function runImport(result: ImportParseResult, userKey: SymmetricKey, options: ImportOptions): Promise<number> {
  const { road } = options;
  const total = result.ciphers.length;
  const progress = { total, read: total, encrypted: 0, sent: 0 };
  const tell = () => options.progress?.({ ...progress });
  tell();

  const encrypted = await road.encrypt(result.ciphers, userKey, (done) => {
    progress.encrypted = done;
    tell();
  });
  const folderOf = new Map(result.folderRelationships);
  const items: EncryptedImportItem[] = encrypted.bodies.map((body, index) => ({
    body,
    bytes: encrypted.bytes[index],
    folder: folderOf.get(index) ?? null,
  }));
  const folders: ImportFolder[] = result.folders.map((name) => ({ name: encryptTextSync(name, userKey) }));
  if (options.destinationId !== undefined && folders.length > 0) folders[0].id = options.destinationId;

  let requests = planImportRequests(items, folders);
  let created = 0;
  try {
    // One request makes its new folders itself. Across several, each folder is
    // made once, first, and every request files its items into it by its id.
    if (requests.length > 1 && folders.some((folder) => folder.id === undefined)) {
      for (const [index, folder] of folders.entries()) {
        if (folder.id !== undefined) continue;
        folder.id = await road.createFolder(result.folders[index]);
        created++;
      }
      requests = planImportRequests(items, folders);
    }
    for (const request of requests) {
      await road.send(request.body);
      progress.sent += request.items;
      tell();
    }
  } catch (error) {
    if (progress.sent > 0) throw new PartialImportError(progress.sent, total, error);
    if (created > 0) throw emptyFoldersError(created, error);
    throw error;
  }
  return total;
}
