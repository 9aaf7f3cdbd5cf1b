import type { DecryptedCipher } from "../vault_crypto";
import { hasTotpText } from "./vaultFilter";
import { inVaultScope, type VaultScope } from "./vaultScope";

/** The numbers beside the vault screen's entries; all count live items except `trash`. */
export interface VaultCounts {
  /** Over the whole vault: "all", "mine" and each organisation id. */
  scopes: Map<string, number>;
  /** The rest over the current scope. */
  all: number;
  favorites: number;
  totp: number;
  types: Map<number, number>;
  /** Folder id, or "" for items without a folder. */
  folders: Map<string, number>;
  collections: Map<string, number>;
  trash: number;
}

function bump<K>(map: Map<K, number>, key: K): void {
  map.set(key, (map.get(key) ?? 0) + 1);
}

/** One pass over the items, so a large vault is walked once per change. */
export function countVault(items: readonly DecryptedCipher[], scope: VaultScope): VaultCounts {
  const counts: VaultCounts = {
    scopes: new Map(),
    all: 0,
    favorites: 0,
    totp: 0,
    types: new Map(),
    folders: new Map(),
    collections: new Map(),
    trash: 0,
  };
  for (const item of items) {
    const scoped = inVaultScope(item, scope);
    if (item.deletedDate) {
      if (scoped) counts.trash++;
      continue;
    }
    bump(counts.scopes, "all");
    bump(counts.scopes, item.organizationId ?? "mine");
    if (!scoped) continue;
    counts.all++;
    if (item.favorite) counts.favorites++;
    if (hasTotpText(item)) counts.totp++;
    bump(counts.types, item.type);
    bump(counts.folders, item.folderId ?? "");
    for (const id of item.collectionIds) bump(counts.collections, id);
  }
  return counts;
}
