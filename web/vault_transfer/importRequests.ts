// The import's items split into requests the server takes: it refuses a JSON
// body over 20 MB whole, before any handler runs. Each request's size is
// counted to the byte as it is filled, so every request stays under a budget
// that leaves a margin below that limit.
import type { ImportBody } from "../server_api";
import type { CipherBody } from "../vault_crypto";

/** The real server's limit for a JSON body. */
export const SERVER_JSON_LIMIT = 20_000_000;
/**
 * What one import request may carry: well under the limit, and small enough
 * that writing out one request's JSON on the page's thread stays shorter
 * than a few frames.
 */
export const IMPORT_REQUEST_BUDGET = 8_000_000;

/** One encrypted item, the byte length of its JSON, and the index of its folder, if any. */
export interface EncryptedImportItem {
  body: CipherBody;
  bytes: number;
  folder: number | null;
}

/** A folder as the requests name it: its encrypted name and, for one that exists, its id. */
export interface ImportFolder {
  name: string;
  id?: string;
}

export interface PlannedRequest {
  body: ImportBody;
  /** How many items it carries. */
  items: number;
  /** The byte length of its JSON. */
  bytes: number;
}

const EMPTY_REQUEST_BYTES = JSON.stringify({ ciphers: [], folders: [], folderRelationships: [] }).length;

const digits = (value: number) => String(value).length;
// {"key":K,"value":V}
const relationshipBytes = (key: number, value: number) => 17 + digits(key) + digits(value);
// Encrypted names and ids are ASCII.
const folderBytes = (folder: ImportFolder) => JSON.stringify(folder).length;

export class ImportItemTooLargeError extends Error {
  constructor(index: number) {
    super(`Item ${index + 1} in this file is too large for the server to take, so nothing was imported.`);
    this.name = "ImportItemTooLargeError";
  }
}

/**
 * The items in order, in as few requests as the budget allows. Each request
 * names only the folders its items use (in order of first use), and its
 * relationships point into its own lists. An item that alone would pass the
 * server's limit is refused before anything is sent.
 */
export function planImportRequests(
  items: readonly EncryptedImportItem[],
  folders: readonly ImportFolder[],
  budget = IMPORT_REQUEST_BUDGET,
): PlannedRequest[] {
  const planned: PlannedRequest[] = [];
  let current: EncryptedImportItem[] = [];
  let local = new Map<number, number>();
  let size = EMPTY_REQUEST_BYTES;
  let related = 0;

  const close = () => {
    if (current.length === 0) return;
    const used = [...local.keys()].map((index) => folders[index]);
    const folderRelationships: ImportBody["folderRelationships"] = [];
    current.forEach((item, key) => {
      if (item.folder !== null) folderRelationships.push({ key, value: local.get(item.folder)! });
    });
    const body = { ciphers: current.map((item) => item.body), folders: used, folderRelationships };
    planned.push({ body, items: current.length, bytes: size });
    current = [];
    local = new Map();
    size = EMPTY_REQUEST_BYTES;
    related = 0;
  };

  /** What the item adds to the current request. */
  const growth = (item: EncryptedImportItem) => {
    let added = item.bytes + (current.length > 0 ? 1 : 0);
    if (item.folder === null) return added;
    const known = local.get(item.folder);
    if (known === undefined) added += folderBytes(folders[item.folder]) + (local.size > 0 ? 1 : 0);
    return added + relationshipBytes(current.length, known ?? local.size) + (related > 0 ? 1 : 0);
  };

  items.forEach((item, index) => {
    if (current.length > 0 && size + growth(item) > budget) close();
    const added = growth(item);
    if (EMPTY_REQUEST_BYTES + added > SERVER_JSON_LIMIT) throw new ImportItemTooLargeError(index);
    size += added;
    if (item.folder !== null) {
      if (!local.has(item.folder)) local.set(item.folder, local.size);
      related += 1;
    }
    current.push(item);
  });
  close();
  return planned;
}
