// What a search of the vault reads of an item: its searchable fields,
// lower-cased and joined by SEPARATOR. It lives beside the decrypted item so
// that the sync workers, which make each item, make its text too, and the
// page's thread does not spend a long frame on it once a large vault is in.
import { FieldKind } from "./enums";
import { type DecryptedCipher, verifiedUris } from "./decryptedCipher";

/** Between two fields of the joined text; a search never matches across it. */
export const SEPARATOR = "\u0000";

// Secrets (passwords, one-time-code secrets, card codes, keys, hidden fields)
// are never searched, so a search never reveals that a secret contains a text.
function searchableParts(item: DecryptedCipher): string[] {
  const parts = [item.name, item.notes];
  const { login, card, identity } = item;
  if (login) {
    parts.push(login.username);
    // No spread: the web view's engine spreads slowly, and an index pays it per item.
    // An address that is not verified may be any text of the item (a password the server moved there).
    for (const { uri } of verifiedUris(login)) parts.push(uri);
  }
  if (card) parts.push(card.brand);
  if (identity) parts.push(identity.email, identity.firstName, identity.lastName, identity.company);
  for (const field of item.fields) if (field.type !== FieldKind.Hidden) parts.push(field.name, field.value);
  return parts.filter(Boolean);
}

// The texts a worker made with the items it decrypted. Items are replaced,
// never changed in place, so a text holds for as long as its item does, and
// goes with it.
const made = new WeakMap<DecryptedCipher, string>();

/** The item's searchable text, lower-cased as a whole (the separator has no case). */
export function searchableText(item: DecryptedCipher): string {
  return made.get(item) ?? searchableParts(item).join(SEPARATOR).toLowerCase();
}

/** Takes the texts made elsewhere (in a worker) for `items`, one for each, in order. */
export function keepSearchableTexts(items: readonly DecryptedCipher[], texts: readonly string[]): void {
  if (texts.length !== items.length) return;
  for (let at = 0; at < items.length; at++) made.set(items[at], texts[at]);
}
