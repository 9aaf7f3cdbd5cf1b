// The records changed since the last sync answer, kept beside its bytes: the
// cached copy is those bytes with these changes applied in their order, so an
// edit stores one small change instead of the whole vault again.
import type { SyncData } from "../server_api";

export type SyncRecordList = "ciphers" | "folders" | "sends";

interface Entry {
  id: string;
}

/**
 * A change to one list. `put` stores a record at the end of its list unless
 * `keepPlace` (then in its place, or at the end when new); `replace` changes
 * only a record the list holds; `fields` sets members of one record;
 * `unfile` takes every item out of a folder.
 */
export type SyncChange =
  | { list: SyncRecordList; put: Entry; keepPlace?: boolean }
  | { list: SyncRecordList; replace: Entry }
  | { list: SyncRecordList; remove: string }
  | { list: SyncRecordList; id: string; fields: Record<string, unknown> }
  | { list: "ciphers"; unfile: string };

/** The kinds of change without their list, so that the decrypted vault's lists change alike. */
export type ListChange<T extends Entry> =
  | { put: T; keepPlace?: boolean }
  | { replace: T }
  | { remove: string }
  | { id: string; fields: Record<string, unknown> }
  | { unfile: string };

function withoutId<T extends Entry>(list: readonly T[], id: string): T[] {
  return list.filter((entry) => entry.id !== id);
}

/** A new list with the change applied; the entries themselves are replaced, never changed. */
export function changedList<T extends Entry>(list: readonly T[], change: ListChange<T>): T[] {
  if ("remove" in change) return withoutId(list, change.remove);
  if ("unfile" in change) {
    const folderId = change.unfile;
    return list.map((entry) => ((entry as { folderId?: unknown }).folderId === folderId ? { ...entry, folderId: null } : entry));
  }
  if ("fields" in change) return list.map((entry) => (entry.id === change.id ? { ...entry, ...change.fields } : entry));
  if ("replace" in change) return list.map((entry) => (entry.id === change.replace.id ? change.replace : entry));
  if (!change.keepPlace) return [...withoutId(list, change.put.id), change.put];
  const index = list.findIndex((entry) => entry.id === change.put.id);
  if (index < 0) return [...list, change.put];
  const next = [...list];
  next[index] = change.put;
  return next;
}

/**
 * The changes applied to a parsed answer, in their order. A list the answer
 * lacks stays absent unless a record is put in.
 */
export function applySyncChanges(sync: SyncData, changes: readonly SyncChange[]): SyncData {
  if (changes.length === 0) return sync;
  const lists = sync as unknown as Record<SyncRecordList, Entry[] | null | undefined>;
  for (const change of changes) {
    const current = lists[change.list];
    if (current == null && !("put" in change)) continue;
    lists[change.list] = changedList(current ?? [], change);
  }
  return sync;
}
