import { type DecryptedCipher, FieldKind } from "../vault_crypto";

const SEPARATOR = "\u0000";

// Secrets (passwords, one-time-code secrets, card codes, keys, hidden fields)
// are never searched, so a search never reveals that a secret contains a text.
function searchableParts(item: DecryptedCipher): string[] {
  const parts = [item.name, item.notes];
  const { login, card, identity } = item;
  if (login) parts.push(login.username, ...login.uris.map((u) => u.uri));
  if (card) parts.push(card.brand);
  if (identity) parts.push(identity.email, identity.firstName, identity.lastName, identity.company);
  for (const field of item.fields) if (field.type !== FieldKind.Hidden) parts.push(field.name, field.value);
  return parts.filter(Boolean).map((part) => part.toLowerCase());
}

/** The searchable texts of a list, lower-cased and joined per item, in the list's order. */
export interface VaultSearchIndex {
  joined: string[];
}

// Lists are replaced, never changed in place, so each list's index is built
// once, on its first search, and dropped together with the list.
const indexes = new WeakMap<readonly DecryptedCipher[], VaultSearchIndex>();

export function vaultSearchIndex(items: readonly DecryptedCipher[]): VaultSearchIndex {
  let index = indexes.get(items);
  if (!index) {
    index = { joined: items.map((item) => searchableParts(item).join(SEPARATOR)) };
    indexes.set(items, index);
  }
  return index;
}

/** The search text as compared: lower case, trimmed ("" matches everything). */
export function normalizeVaultSearch(text: string): string {
  return text.toLowerCase().trim();
}

/**
 * The two rules that do not narrow as the text grows: an exact id, and the
 * card number as stored (its last digits find the card, its first ones do not).
 */
export function vaultSearchNewcomer(q: string): (item: DecryptedCipher) => boolean {
  return (item) => item.id === q || (!!item.card?.number && item.card.number.endsWith(q));
}

/** Whether an item's joined text holds q (never across two of its fields). */
export function searchTextHolds(joined: string, q: string): boolean {
  if (!q.includes(SEPARATOR)) return joined.includes(q);
  return joined.split(SEPARATOR).some((part) => part.includes(q));
}

export function matchesVaultSearch(item: DecryptedCipher, text: string): boolean {
  const q = normalizeVaultSearch(text);
  // A text of spaces alone lists everything, as an empty one does.
  if (q === "") return true;
  return vaultSearchNewcomer(q)(item) || searchTextHolds(searchableParts(item).join(SEPARATOR), q);
}
