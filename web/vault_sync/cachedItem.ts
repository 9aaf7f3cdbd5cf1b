// One item as the cached copy holds it: taken from the changes made since the
// answer when they hold it whole, else read alone from where the copy's places
// say it stands, else found in the answer's bytes without parsing the rest. A
// save sends back from it the texts the user left alone.
import { utf8Decode, utf8Encode } from "../bytes";
import type { ServerCipher } from "../vault_crypto";
import { readSyncBody } from "../server_api";
import { findItemList, type ItemList } from "./syncBodyItems";
import { changedList, type SyncChange } from "./syncChanges";

const HYPHEN = 0x2d;

/** How the cached copy's bytes are read: one item's, as `SyncCache.readItem` gives them, or all of them. */
export interface CopyReader {
  item(id: string): Promise<Uint8Array | null | undefined>;
  body(): Promise<Uint8Array | undefined>;
}

/** The item `id` as the answer's bytes with the changes since hold it; the bytes are read only when needed. */
export async function cachedItem(id: string, changes: readonly SyncChange[], copy: CopyReader): Promise<ServerCipher | undefined> {
  const itemChanges = changes.filter((change) => change.list === "ciphers");
  let from = -1;
  itemChanges.forEach((change, index) => {
    if (("put" in change && change.put.id === id) || ("remove" in change && change.remove === id)) from = index;
  });
  let items: { id: string }[] = [];
  if (from < 0) {
    const found = await storedItem(id, copy);
    if (found) items = [found];
  }
  for (const change of itemChanges.slice(Math.max(from, 0))) items = changedList(items, change);
  return items.find((item) => item.id === id) as ServerCipher | undefined;
}

async function storedItem(id: string, copy: CopyReader): Promise<ServerCipher | undefined> {
  const bytes = await copy.item(id);
  if (bytes === null) return undefined;
  const item = bytes && parsedItem(bytes);
  // Bytes that are not that item (places that do not fit the copy) leave it to the whole copy.
  if (item?.id === id) return item;
  const body = await copy.body();
  return body && itemInBody(body, id);
}

function itemInBody(body: Uint8Array, id: string): ServerCipher | undefined {
  const list = findItemList(body);
  // An answer the scanner does not take is parsed whole, as its sync parsed it.
  if (!list) return readSyncBody(body).ciphers.find((item) => item.id === id);
  const needle = utf8Encode(JSON.stringify(id));
  for (let at = find(body, needle, list.start); at >= 0 && at < list.end; at = find(body, needle, at + 1)) {
    const index = itemAt(list, at);
    if (index < 0) continue;
    const item = parsedItem(body.subarray(list.bounds[2 * index], list.bounds[2 * index + 1]));
    if (item?.id === id) return item;
  }
  return undefined;
}

/** Where `needle` next stands from `from` on, or -1. */
function find(body: Uint8Array, needle: Uint8Array, from: number): number {
  // Encrypted texts are base64, so an id's hyphen stands in few places: those are the ones compared.
  const anchor = Math.max(needle.indexOf(HYPHEN), 0);
  for (let at = body.indexOf(needle[anchor], from + anchor); at >= 0; at = body.indexOf(needle[anchor], at + 1)) {
    const start = at - anchor;
    let i = 0;
    while (i < needle.length && body[start + i] === needle[i]) i++;
    if (i === needle.length) return start;
  }
  return -1;
}

/** The index of the item whose bytes hold `at`, or -1. */
function itemAt(list: ItemList, at: number): number {
  let low = 0;
  let high = list.count - 1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (list.bounds[2 * middle] > at) high = middle - 1;
    else if (list.bounds[2 * middle + 1] <= at) low = middle + 1;
    else return middle;
  }
  return -1;
}

function parsedItem(bytes: Uint8Array): ServerCipher | undefined {
  try {
    const item: unknown = JSON.parse(utf8Decode(bytes));
    return typeof item === "object" && item !== null ? (item as ServerCipher) : undefined;
  } catch {
    return undefined;
  }
}
