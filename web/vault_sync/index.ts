// The sync road, from the host's body stream to the store: the byte scanner
// finds the item list, a reading worker parses the rest, decrypting workers
// turn the items into rows, and the cache keeps the answer's bytes with the
// changes made since. An import encrypts its new items in the same workers.

export { openSyncBody, setSyncWorkerPlatform, warmSyncWorkers } from "./openSyncBody";
export { openSyncAnswer } from "./openSyncAnswer";
export { cachedItem } from "./cachedItem";
export type { ItemPlaces } from "./itemPlaces";
export { SyncCacheQueue } from "./syncCacheQueue";
export { changedList, type ListChange, type SyncChange, type SyncRecordList } from "./syncChanges";
export {
  browserSyncCache,
  type CachedSync,
  copyFromParsed,
  MemorySyncCache,
  type SyncCache,
  type SyncCacheWrite,
  type StoredSync,
  wholeSync,
} from "./syncCache";
export { encryptNewItems } from "./encryptItems";
export { endSyncWorkersSoon } from "./syncPool";
