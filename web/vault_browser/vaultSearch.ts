import { type DecryptedCipher, SEARCH_SEPARATOR as SEPARATOR, searchableText } from "../vault_crypto";

/** What a list's search reads, per item in the list's order. */
export interface VaultSearchIndex {
  /** The searchable texts, lower-cased and joined. */
  joined: string[];
  /** The ids, for the exact-id rule. */
  ids: string[];
  /** Where the items with a card number stand, for the card-number rule. */
  cards: number[];
}

// Lists are replaced, never changed in place, so each list's index is built
// once and dropped together with the list.
const indexes = new WeakMap<readonly DecryptedCipher[], VaultSearchIndex>();
// Indexes being built a slice at a time, with the position of the next item.
const partial = new WeakMap<readonly DecryptedCipher[], { index: VaultSearchIndex; next: number }>();

function indexUpTo(items: readonly DecryptedCipher[], end: number): VaultSearchIndex {
  let state = partial.get(items);
  if (!state) {
    state = { index: { joined: [], ids: [], cards: [] }, next: 0 };
    partial.set(items, state);
  }
  const { joined, ids, cards } = state.index;
  for (let at = state.next; at < end; at++) {
    const item = items[at];
    joined.push(searchableText(item));
    ids.push(item.id);
    if (item.card?.number) cards.push(at);
  }
  state.next = Math.max(state.next, end);
  if (state.next === items.length) {
    indexes.set(items, state.index);
    partial.delete(items);
  }
  return state.index;
}

/** A list's search index, finished now if it is not yet built. */
export function vaultSearchIndex(items: readonly DecryptedCipher[]): VaultSearchIndex {
  return indexes.get(items) ?? indexUpTo(items, items.length);
}

/** Whether a list's search index is built. */
export function hasVaultSearchIndex(items: readonly DecryptedCipher[]): boolean {
  return indexes.has(items);
}

/**
 * Builds a list's search index in the background, a few slices at a time, so
 * the first search (or a click into the field) does not wait a long frame for
 * it; a search before it is done finishes it at once. Each turn takes a slice
 * of `sliceSize` items, and more while it has taken less than `turnMs`: with
 * the items' texts made by the workers a slice is quick, and a turn per slice
 * would leave a search typed while the vault loaded waiting a frame for each.
 * `onBuilt` hears when the index is there. Returns a function that stops the building.
 */
export function buildVaultSearchIndexSoon(
  items: readonly DecryptedCipher[],
  sliceSize = 5000,
  onBuilt?: () => void,
  turnMs = 8,
): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const step = () => {
    const start = performance.now();
    while (!indexes.has(items)) {
      indexUpTo(items, Math.min(items.length, (partial.get(items)?.next ?? 0) + sliceSize));
      if (performance.now() - start >= turnMs) break;
    }
    if (indexes.has(items)) onBuilt?.();
    else timer = setTimeout(step, 0);
  };
  timer = setTimeout(step, 0);
  return () => clearTimeout(timer);
}

/** The search text as compared: lower case, trimmed ("" matches everything). */
export function normalizeVaultSearch(text: string): string {
  return text.toLowerCase().trim();
}

// The two rules that do not narrow as the text grows: an exact id, and the
// card number as stored (its last digits find the card, its first ones do not).
function matchesIdOrCardNumber(item: DecryptedCipher, q: string): boolean {
  return item.id === q || (!!item.card?.number && item.card.number.endsWith(q));
}

/** Where the items that q finds by their id or card number stand in `items`, ascending. */
export function idOrCardNumberMatches(items: readonly DecryptedCipher[], q: string): number[] {
  const { ids, cards } = vaultSearchIndex(items);
  const found = cards.filter((at) => matchesIdOrCardNumber(items[at], q));
  let byId = -1;
  // A plain loop: the engine's indexOf over an array of strings takes twice as long.
  for (let at = 0; at < ids.length && byId < 0; at++) if (ids[at] === q) byId = at;
  if (byId >= 0 && !found.includes(byId)) {
    found.push(byId);
    found.sort((a, b) => a - b);
  }
  return found;
}

/**
 * The test of whether an item's joined text holds q (never across two of its
 * fields). Made once per search, so the separator check is not repeated per
 * item, and with indexOf, which the web view's engine runs faster than includes.
 */
export function searchTextTest(q: string): (joined: string) => boolean {
  if (!q.includes(SEPARATOR)) return (joined) => joined.indexOf(q) >= 0;
  return (joined) => joined.split(SEPARATOR).some((part) => part.includes(q));
}

export function matchesVaultSearch(item: DecryptedCipher, text: string): boolean {
  const q = normalizeVaultSearch(text);
  // A text of spaces alone lists everything, as an empty one does.
  if (q === "") return true;
  return matchesIdOrCardNumber(item, q) || searchTextTest(q)(searchableText(item));
}
