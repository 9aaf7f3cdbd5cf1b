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
