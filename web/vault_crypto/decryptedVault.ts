import type { DecryptedCollection } from "./collections";
import type { DecryptedCipher } from "./decryptedCipher";
import type { DecryptedFolder } from "./folders";
import type { OrganizationSummary } from "./organizationSummary";
import type { DecryptedSend } from "./sends";

/** Everything the store holds of an unlocked vault, each list sorted by name. */
export interface DecryptedVault {
  ciphers: DecryptedCipher[];
  folders: DecryptedFolder[];
  collections: DecryptedCollection[];
  organizations: OrganizationSummary[];
  sends: DecryptedSend[];
}

export function emptyVault(): DecryptedVault {
  return { ciphers: [], folders: [], collections: [], organizations: [], sends: [] };
}

// The platform's default locale with default options: case and accents order, never ignored.
const nameCollator = new Intl.Collator();

/** A new list sorted by `name`, so that "apple" comes before "Banana". */
export function sortByName<T extends { name: string }>(list: readonly T[]): T[] {
  return [...list].sort((a, b) => nameCollator.compare(a.name, b.name));
}

/**
 * The list, sorted by name but for the entry at `index`, with that entry
 * where `sortByName` would put it: a search for its place instead of a sort,
 * so that one edit costs the same in any vault.
 */
export function placedByName<T extends { name: string }>(list: readonly T[], index: number): T[] {
  const entry = list[index];
  const rest = [...list.slice(0, index), ...list.slice(index + 1)];
  const first = (after: (compared: number) => boolean) => {
    let low = 0;
    let high = rest.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (after(nameCollator.compare(rest[middle].name, entry.name))) high = middle;
      else low = middle + 1;
    }
    return low;
  };
  // Among entries of the same name a stable sort keeps the order they stood in.
  const place = Math.min(
    Math.max(
      index,
      first((compared) => compared >= 0),
    ),
    first((compared) => compared > 0),
  );
  rest.splice(place, 0, entry);
  return rest;
}
