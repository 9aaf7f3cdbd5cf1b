import type { DecryptedCollection, DecryptedVault } from "../vault_crypto";
import type { VaultCounts } from "./vaultCounts";
import type { VaultFilter, VaultNameMaps } from "./vaultFilter";
import type { VaultScope } from "./vaultScope";

/** What the sidebar, the vault home and the switcher read and change. */
export interface VaultNav {
  vault: DecryptedVault;
  scope: VaultScope;
  filter: VaultFilter | null;
  counts: VaultCounts;
  /** All collections for "all", the scope organisation's otherwise (none for "mine"). */
  scopeCollections: DecryptedCollection[];
  maps: VaultNameMaps;
  setFilter: (filter: VaultFilter | null) => void;
  setScope: (scope: VaultScope) => void;
}

export const ICON_CLASS = "size-[18px]";
