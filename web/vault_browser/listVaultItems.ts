import type { DecryptedCipher } from "../vault_crypto";
import { matchesVaultFilter, type VaultFilter } from "./vaultFilter";
import { idOrCardNumberMatches, normalizeVaultSearch, searchTextTest, vaultSearchIndex } from "./vaultSearch";

/** One computed list, kept so that the next keystroke can start from it. */
export interface VaultListing {
  scoped: readonly DecryptedCipher[];
  filter: VaultFilter | null;
  search: string;
  items: DecryptedCipher[];
  /** Where the listed items stand in `scoped`, ascending. */
  positions: number[];
  /** Where the scoped items that pass the filter stand, searched or not. */
  passing: number[];
}

// Without a filter the list holds every live item, searched or not.
const ALL: VaultFilter = { kind: "all" };

function holdsPosition(positions: number[], at: number): boolean {
  let low = 0;
  let high = positions.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (positions[middle] < at) low = middle + 1;
    else high = middle;
  }
  return positions[low] === at;
}

/** The ascending `positions` with the ascending `more` merged in; the same array when it holds them all. */
function mergePositions(positions: number[], more: number[]): number[] {
  const missing = more.filter((at) => !holdsPosition(positions, at));
  if (missing.length === 0) return positions;
  const merged: number[] = [];
  let next = 0;
  for (const at of missing) {
    while (next < positions.length && positions[next] < at) merged.push(positions[next++]);
    merged.push(at);
  }
  while (next < positions.length) merged.push(positions[next++]);
  return merged;
}

/**
 * The listed items: the scoped ones that match the filter in effect and the
 * search, in the order of the scoped list. Each keystroke starts from the
 * previous listing: the filter is applied once per scoped list and filter;
 * when the search grows from the previous one (typing one more character),
 * an item whose text holds the new search held the old one too, so only the
 * previous result is searched, and the id and card-number rules, which do not
 * narrow, are looked up in the search index. A listing that comes out as the
 * previous one keeps its items array, so the list is not drawn again.
 */
export function listVaultItems(
  scoped: readonly DecryptedCipher[],
  filter: VaultFilter | null,
  search: string,
  previous?: VaultListing | null,
): VaultListing {
  const inEffect = filter ?? ALL;
  const same = !!previous && previous.scoped === scoped && previous.filter === filter;
  const q = normalizeVaultSearch(search);
  const before = same ? normalizeVaultSearch(previous.search) : null;
  // The same text as compared (one more space, say) lists the same items.
  if (same && q === before) return { ...previous, search };

  let passing: number[];
  if (same) passing = previous.passing;
  else {
    passing = [];
    for (let at = 0; at < scoped.length; at++) if (matchesVaultFilter(scoped[at], inEffect)) passing.push(at);
  }
  let positions = passing;
  if (q !== "") {
    const { joined } = vaultSearchIndex(scoped);
    const candidates = before && q.includes(before) ? previous!.positions : passing;
    const holds = searchTextTest(q);
    const found = candidates.filter((at) => holds(joined[at]));
    const byIdOrNumber = idOrCardNumberMatches(scoped, q).filter((at) => matchesVaultFilter(scoped[at], inEffect));
    positions = mergePositions(found.length === candidates.length ? candidates : found, byIdOrNumber);
  }
  const items = same && positions === previous.positions ? previous.items : positions.map((at) => scoped[at]);
  return { scoped, filter, search, items, positions, passing };
}
