// Finds the list of items in a sync answer's bytes without parsing it, so
// that the items can be handed out in byte ranges to be parsed in parallel
// while only the small rest is parsed whole. Anything unusual (no such list,
// a list named twice, a name spelled with escapes, broken structure) answers
// null, and the caller parses the whole answer instead, which then judges it.

import { BACKSLASH, CLOSE_BRACE, CLOSE_BRACKET, COLON, COMMA, isJsonSpace as isSpace, OPEN_BRACE, OPEN_BRACKET, QUOTE } from "../bytes";

const ITEMS_KEY = new TextEncoder().encode('"ciphers"');

export interface ItemList {
  /** Where the list's "[" stands and where its "]" ends. */
  start: number;
  end: number;
  /** Each item's first byte and the byte after its last, in pairs. */
  bounds: Int32Array;
  count: number;
}

export function skipSpace(body: Uint8Array, at: number): number {
  while (at < body.length && isSpace(body[at])) at++;
  return at;
}

/** The offset after the string that opens at `at`, or -1. */
export function skipString(body: Uint8Array, at: number): number {
  let from = at + 1;
  for (;;) {
    const quote = body.indexOf(QUOTE, from);
    if (quote < 0) return -1;
    let slashes = 0;
    while (body[quote - 1 - slashes] === BACKSLASH) slashes++;
    if (slashes % 2 === 0) return quote + 1;
    from = quote + 1;
  }
}

/** The offset after the value that starts at `at`, or -1; its inside is left for the parser to judge. */
export function skipValue(body: Uint8Array, at: number): number {
  const first = body[at];
  if (first === QUOTE) return skipString(body, at);
  if (first !== OPEN_BRACE && first !== OPEN_BRACKET) {
    while (at < body.length) {
      const byte = body[at];
      if (byte === COMMA || byte === CLOSE_BRACE || byte === CLOSE_BRACKET || isSpace(byte)) break;
      at++;
    }
    return at;
  }
  let depth = 0;
  while (at < body.length) {
    const byte = body[at];
    if (byte === QUOTE) {
      at = skipString(body, at);
      if (at < 0) return -1;
      continue;
    }
    if (byte === OPEN_BRACE || byte === OPEN_BRACKET) depth++;
    else if (byte === CLOSE_BRACE || byte === CLOSE_BRACKET) {
      depth--;
      if (depth === 0) return at + 1;
    }
    at++;
  }
  return -1;
}

export function isKey(body: Uint8Array, at: number, end: number, key: Uint8Array): boolean {
  if (end - at !== key.length) return false;
  for (let i = 0; i < key.length; i++) if (body[at + i] !== key[i]) return false;
  return true;
}

const PROFILE_KEY = new TextEncoder().encode('"profile"');

// What the scanner stops on: the bytes so far end within the next step, or the answer is not in the usual form.
const MORE = -1;
const UNUSUAL = -2;

type Place = "open" | "member" | "next" | "firstItem" | "item" | "afterItem" | "close" | "unusual";

/**
 * Reads an answer's top level as its bytes come: each `advance` is given a
 * longer start of the same answer and goes on from where the last one
 * stopped, recording each item's bounds once it is whole. Given the whole
 * answer at once, it is `findItemList`; anything unusual stops it for good.
 */
export class ItemListScanner {
  private place: Place = "open";
  private at = 0;
  private start = -1;
  private end = -1;
  private bounds = new Int32Array(1024);
  private items = 0;
  /** Where the profile's value stands, when it comes before the items. */
  profile: { start: number; end: number } | null = null;

  /** Items whole so far, in order. */
  get count(): number {
    return this.items;
  }

  get unusual(): boolean {
    return this.place === "unusual";
  }

  /** Where the item list's "[" stands, once it was reached. */
  get listStart(): number {
    return this.start;
  }

  /** Item `index`'s first byte and the byte after its last. */
  itemBounds(index: number): [number, number] {
    return [this.bounds[2 * index], this.bounds[2 * index + 1]];
  }

  /** The items whole so far, as a list whose end is not known yet: for `itemRange`. */
  listSoFar(): ItemList {
    return { start: this.start, end: this.end, bounds: this.bounds, count: this.items };
  }

  /**
   * Reads on through `body`, the first bytes of the answer; `whole` says
   * they are all of it, so that an answer cut short is unusual.
   */
  advance(body: Uint8Array, whole: boolean): void {
    while (this.place !== "unusual" && this.place !== "close") {
      const next = this.step(body, whole);
      if (next === UNUSUAL || (next === MORE && whole)) this.place = "unusual";
      if (next < 0) return;
    }
    // Nothing but space may follow the answer.
    if (this.place === "close" && skipSpace(body, this.at) !== body.length) this.place = "unusual";
  }

  /** The answer's list of items, once the whole answer was read and named that list once. */
  result(): ItemList | null {
    return this.place === "close" && this.start >= 0 ? this.listSoFar() : null;
  }

  /** One step from `at`: the place after it, MORE or UNUSUAL. */
  private step(body: Uint8Array, whole: boolean): number {
    const at = skipSpace(body, this.at);
    if (at >= body.length) return MORE;
    const byte = body[at];
    switch (this.place) {
      case "open":
        if (byte !== OPEN_BRACE) return UNUSUAL;
        return this.go("member", at + 1);
      case "member": {
        // An object without members has no list.
        if (byte !== QUOTE) return UNUSUAL;
        const keyEnd = skipString(body, at);
        if (keyEnd < 0) return MORE;
        // Raw bytes are compared: a name with an escape may mean the list all the same.
        if (body.subarray(at, keyEnd).includes(BACKSLASH)) return UNUSUAL;
        const colon = skipSpace(body, keyEnd);
        if (colon >= body.length) return MORE;
        if (body[colon] !== COLON) return UNUSUAL;
        const value = skipSpace(body, colon + 1);
        if (value >= body.length) return MORE;
        if (isKey(body, at, keyEnd, ITEMS_KEY)) {
          if (this.start >= 0 || body[value] !== OPEN_BRACKET) return UNUSUAL;
          this.start = value;
          return this.go("firstItem", value + 1);
        }
        const valueEnd = skipWhole(body, value, whole);
        if (valueEnd < 0) return valueEnd;
        if (this.start < 0 && this.profile === null && isKey(body, at, keyEnd, PROFILE_KEY)) this.profile = { start: value, end: valueEnd };
        return this.go("next", valueEnd);
      }
      case "next":
        if (byte === CLOSE_BRACE) return this.go("close", at + 1);
        if (byte !== COMMA) return UNUSUAL;
        return this.go("member", at + 1);
      case "firstItem":
        if (byte === CLOSE_BRACKET) return this.closeList(at);
        return this.go("item", at);
      case "item": {
        const itemEnd = skipWhole(body, at, whole);
        if (itemEnd < 0) return itemEnd;
        if (itemEnd === at) return UNUSUAL;
        if (2 * this.items + 2 > this.bounds.length) {
          const grown = new Int32Array(this.bounds.length * 2);
          grown.set(this.bounds);
          this.bounds = grown;
        }
        this.bounds[2 * this.items] = at;
        this.bounds[2 * this.items + 1] = itemEnd;
        this.items++;
        return this.go("afterItem", itemEnd);
      }
      case "afterItem":
        if (byte === CLOSE_BRACKET) return this.closeList(at);
        if (byte !== COMMA) return UNUSUAL;
        return this.go("item", at + 1);
      default:
        return UNUSUAL;
    }
  }

  private closeList(at: number): number {
    this.end = at + 1;
    return this.go("next", at + 1);
  }

  private go(place: Place, at: number): number {
    this.place = place;
    this.at = at;
    return 0;
  }
}

/**
 * The end of the value at `at`, or MORE when the bytes so far end inside it
 * (a number or word that reaches the end may go on); its inside is left for
 * the parser to judge.
 */
function skipWhole(body: Uint8Array, at: number, whole: boolean): number {
  const end = skipValue(body, at);
  if (end < 0) return MORE;
  if (end === body.length && !whole) return MORE;
  return end;
}

/** The answer's list of items, when it is an object naming that list once. */
export function findItemList(body: Uint8Array): ItemList | null {
  const scanner = new ItemListScanner();
  scanner.advance(body, true);
  return scanner.result();
}

/** The answer with an empty list in place of its items: the small rest, parsed whole. */
export function withoutItems(body: Uint8Array, list: ItemList): Uint8Array {
  const rest = new Uint8Array(list.start + 2 + body.length - list.end);
  rest.set(body.subarray(0, list.start));
  rest[list.start] = OPEN_BRACKET;
  rest[list.start + 1] = CLOSE_BRACKET;
  rest.set(body.subarray(list.end), list.start + 2);
  return rest;
}

/** Items `from` to `to` (not included) as a JSON list of their own, their bytes as they stand. */
export function itemRange(body: Uint8Array, list: ItemList, from: number, to: number): Uint8Array {
  const start = list.bounds[2 * from];
  const end = list.bounds[2 * (to - 1) + 1];
  const bytes = new Uint8Array(end - start + 2);
  bytes[0] = OPEN_BRACKET;
  bytes.set(body.subarray(start, end), 1);
  bytes[bytes.length - 1] = CLOSE_BRACKET;
  return bytes;
}
