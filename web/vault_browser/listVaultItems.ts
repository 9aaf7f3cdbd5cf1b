import type { DecryptedCipher } from "../vault_crypto";
import { matchesVaultFilter, type VaultFilter } from "./vaultFilter";
import { normalizeVaultSearch, searchTextHolds, vaultSearchIndex, vaultSearchNewcomer } from "./vaultSearch";

/** One computed list, kept so that the next keystroke can start from it. */
export interface VaultListing {
  scoped: readonly DecryptedCipher[];
  filter: VaultFilter | null;
  search: string;
  items: DecryptedCipher[];
}

/**
 * The listed items: the scoped ones that match the filter in effect and the
 * search, in the order of the scoped list. When the search grows from the
 * previous listing's (typing one more character), an item that did not match
 * then can match now only by its id or card number, so the text is searched
 * only for the previous result.
 */
export function listVaultItems(
  scoped: readonly DecryptedCipher[],
  filter: VaultFilter | null,
  search: string,
  previous?: VaultListing | null,
): VaultListing {
  // Without filter and search the list shows "all"; with a search alone, every live item is searched.
  const inEffect: VaultFilter | null = filter ?? (search ? null : { kind: "all" });
  const q = normalizeVaultSearch(search);
  const items: DecryptedCipher[] = [];
  if (q === "") {
    for (const item of scoped) if (matchesVaultFilter(item, inEffect)) items.push(item);
    return { scoped, filter, search, items };
  }

  const { joined } = vaultSearchIndex(scoped);
  const newcomer = vaultSearchNewcomer(q);
  const before = previous && previous.scoped === scoped && previous.filter === filter ? normalizeVaultSearch(previous.search) : "";
  const earlier = before !== "" && q.includes(before) ? new Set(previous!.items) : null;
  for (let i = 0; i < scoped.length; i++) {
    const item = scoped[i];
    if (earlier && !earlier.has(item)) {
      if (matchesVaultFilter(item, inEffect) && newcomer(item)) items.push(item);
    } else if (matchesVaultFilter(item, inEffect) && (newcomer(item) || searchTextHolds(joined[i], q))) {
      items.push(item);
    }
  }
  return { scoped, filter, search, items };
}
