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

function skipSpace(body: Uint8Array, at: number): number {
  while (at < body.length && isSpace(body[at])) at++;
  return at;
}

/** The offset after the string that opens at `at`, or -1. */
function skipString(body: Uint8Array, at: number): number {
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
function skipValue(body: Uint8Array, at: number): number {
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

function isItemsKey(body: Uint8Array, at: number, end: number): boolean {
  if (end - at !== ITEMS_KEY.length) return false;
  for (let i = 0; i < ITEMS_KEY.length; i++) if (body[at + i] !== ITEMS_KEY[i]) return false;
  return true;
}

function readList(body: Uint8Array, at: number): ItemList | null {
  let bounds = new Int32Array(1024);
  let count = 0;
  const start = at;
  at = skipSpace(body, at + 1);
  if (body[at] === CLOSE_BRACKET) return { start, end: at + 1, bounds, count };
  for (;;) {
    const end = skipValue(body, at);
    if (end < 0 || end === at) return null;
    if (2 * count + 2 > bounds.length) {
      const grown = new Int32Array(bounds.length * 2);
      grown.set(bounds);
      bounds = grown;
    }
    bounds[2 * count] = at;
    bounds[2 * count + 1] = end;
    count++;
    at = skipSpace(body, end);
    if (body[at] === CLOSE_BRACKET) return { start, end: at + 1, bounds, count };
    if (body[at] !== COMMA) return null;
    at = skipSpace(body, at + 1);
  }
}

/** The answer's list of items, when it is an object naming that list once. */
export function findItemList(body: Uint8Array): ItemList | null {
  let at = skipSpace(body, 0);
  if (body[at] !== OPEN_BRACE) return null;
  at = skipSpace(body, at + 1);
  let found: ItemList | null = null;
  if (body[at] === CLOSE_BRACE) return null;
  for (;;) {
    if (body[at] !== QUOTE) return null;
    const keyEnd = skipString(body, at);
    if (keyEnd < 0) return null;
    // Raw bytes are compared: a name with an escape may mean the list all the same.
    if (body.subarray(at, keyEnd).includes(BACKSLASH)) return null;
    const isItems = isItemsKey(body, at, keyEnd);
    at = skipSpace(body, keyEnd);
    if (body[at] !== COLON) return null;
    at = skipSpace(body, at + 1);
    if (isItems) {
      if (found || body[at] !== OPEN_BRACKET) return null;
      found = readList(body, at);
      if (!found) return null;
      at = found.end;
    } else {
      at = skipValue(body, at);
      if (at < 0) return null;
    }
    at = skipSpace(body, at);
    if (body[at] === CLOSE_BRACE) break;
    if (body[at] !== COMMA) return null;
    at = skipSpace(body, at + 1);
  }
  return skipSpace(body, at + 1) === body.length ? found : null;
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
