// The import after the user confirmed it: the items are encrypted (in the
// workers where there are any), split into requests under the server's size
// limit and sent one after another, with progress after every step. A request
// that failed may still have been applied (its answer lost on the way back),
// so after a failure the server is asked what arrived before anything is said.
import { reasonWithin } from "../bytes";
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

/** What the import reaches outside: the encryption, the two server calls and the server's own view. */
export interface ImportRun {
  encrypt(items: readonly DecryptedCipher[], userKey: SymmetricKey, progress: (done: number) => void): Promise<EncryptedItems>;
  /** Makes a folder of this name and answers its id. */
  createFolder(name: string): Promise<string>;
  send(body: ImportBody): Promise<void>;
  /** After a failed request: how many of these items the server holds now, or null when that cannot be found out. */
  countArrived(items: readonly CipherBody[]): Promise<number | null>;
}

export interface ImportOptions {
  run: ImportRun;
  /** The existing folder that every item goes into (the parse result then names only it). */
  destinationId?: string;
  progress?: (progress: ImportProgress) => void;
}

// Said inside a sentence of its own, so without a full stop; a transport's own text stays beneath it.
const stopReason = (error: unknown, say: (reason: string) => string) =>
  reasonWithin(error, (reason) => say(reason.replace(/\.$/, "")), "Import failed");

/** A failure after some of the items reached the server; `imported` says how many, as the server has them. */
export class PartialImportError extends Error {
  constructor(
    readonly imported: number,
    readonly total: number,
    cause: unknown,
  ) {
    super(
      stopReason(
        cause,
        (reason) =>
          `The import stopped after ${imported} of ${total} item(s): ${reason}. ` +
          `Those ${imported} item(s) are in your vault; importing the same file again would add them a second time.`,
      ),
      { cause },
    );
    this.name = "PartialImportError";
  }
}

/** A failure whose requests may or may not have been applied: the server could not be asked. */
function unknownArrivalError(confirmed: number, total: number, cause: unknown): Error {
  const stopped = confirmed > 0 ? `The import stopped after ${confirmed} of ${total} item(s)` : "The import stopped";
  const more = confirmed > 0 ? "More of them may have arrived" : `Some of the ${total} item(s) may have arrived`;
  return new Error(
    stopReason(
      cause,
      (reason) =>
        `${stopped}: ${reason}. ${more}; the vault shows what the server holds once it syncs. ` +
        "Check it before importing the same file again, which would add them a second time.",
    ),
    { cause },
  );
}

/** A failure before any item was imported, after folders were made for them. */
function emptyFoldersError(created: number, cause: unknown): Error {
  const say = (reason: string) => `${reason}. No items were imported; the ${created} folder(s) made for them are in your vault, empty.`;
  return new Error(stopReason(cause, say), { cause });
}

/** Imports every item of `result`; answers how many, or throws with what the server holds of them. */
export async function runImport(result: ImportParseResult, userKey: SymmetricKey, options: ImportOptions): Promise<number> {
  const { run } = options;
  const total = result.ciphers.length;
  const progress = { total, read: total, encrypted: 0, sent: 0 };
  const tell = () => options.progress?.({ ...progress });
  tell();

  const encrypted = await run.encrypt(result.ciphers, userKey, (done) => {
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
  let tried = 0;
  try {
    // One request makes its new folders itself. Across several, each folder is
    // made once, first, and every request files its items into it by its id.
    if (requests.length > 1 && folders.some((folder) => folder.id === undefined)) {
      for (const [index, folder] of folders.entries()) {
        if (folder.id !== undefined) continue;
        folder.id = await run.createFolder(result.folders[index]);
        created++;
      }
      requests = planImportRequests(items, folders);
    }
    for (const request of requests) {
      tried += 1;
      await run.send(request.body);
      progress.sent += request.items;
      tell();
    }
  } catch (error) {
    if (tried === 0) {
      if (created > 0) throw emptyFoldersError(created, error);
      throw error;
    }
    const arrived = await run.countArrived(requests.slice(0, tried).flatMap((request) => request.body.ciphers));
    if (arrived === null) throw unknownArrivalError(progress.sent, total, error);
    // Every answer that was lost belonged to a request the server had applied.
    if (arrived === total) return total;
    if (arrived > 0) throw new PartialImportError(arrived, total, error);
    if (created > 0) throw emptyFoldersError(created, error);
    throw error;
  }
  return total;
}
