// Where each item of a copy's bytes stands, by its id, so that a save reads
// the one item it changes and not the whole copy. Made from the byte scanner's
// bounds by whoever holds the bytes (the reading worker, while it scans); the
// cache stores it with the copy it belongs to. A lookup is one probe of a hash
// table, so it costs the same in any vault, read from the cache or not.
import { BACKSLASH, CLOSE_BRACE, COLON, COMMA, OPEN_BRACE, QUOTE } from "../bytes";
import { isKey, type ItemList, skipSpace, skipString, skipValue } from "./syncBodyItems";

export interface ItemPlaces {
  /** The items' ids in the answer's order, one after another. */
  ids: string;
  /** Where id i starts in `ids` at i, and where it ends at i + 1. */
  idStarts: Int32Array;
  /** Item i's first byte and the byte after its last, at 2i and 2i + 1. */
  bounds: Int32Array;
  /** Open addressing over the ids: an item's index plus one, 0 for a free slot; its length a power of two. */
  table: Int32Array;
}

const ID_KEY = new TextEncoder().encode('"id"');
const latin = new TextDecoder("latin1");

/**
 * The id of the item whose bytes are `start` to `end`, as a parser reads it:
 * its member `"id"`, a string without escapes; null for anything else (a
 * member named with an escape, or twice), which the parser is left to judge.
 */
function itemId(body: Uint8Array, start: number, end: number): string | null {
  let at = skipSpace(body, start);
  if (body[at] !== OPEN_BRACE) return null;
  at = skipSpace(body, at + 1);
  let id: string | null = null;
  while (at < end && body[at] === QUOTE) {
    const keyEnd = skipString(body, at);
    if (keyEnd < 0 || keyEnd >= end || body.subarray(at, keyEnd).includes(BACKSLASH)) return null;
    const colon = skipSpace(body, keyEnd);
    if (body[colon] !== COLON) return null;
    const value = skipSpace(body, colon + 1);
    const valueEnd = skipValue(body, value);
    if (valueEnd < 0 || valueEnd >= end) return null;
    if (isKey(body, at, keyEnd, ID_KEY)) {
      if (id !== null || body[value] !== QUOTE || body.subarray(value, valueEnd).includes(BACKSLASH)) return null;
      const raw = body.subarray(value + 1, valueEnd - 1);
      // Ids are ASCII; any other byte takes the decoder's slower road.
      id = raw.every((byte) => byte < 0x80) ? latin.decode(raw) : new TextDecoder().decode(raw);
    }
    at = skipSpace(body, valueEnd);
    if (body[at] !== COMMA) return body[at] === CLOSE_BRACE ? id : null;
    at = skipSpace(body, at + 1);
  }
  return null;
}

function hash(id: string): number {
  let h = 0x811c9dc5;
  for (let i = 0; i < id.length; i++) h = Math.imul(h ^ id.charCodeAt(i), 0x01000193);
  return h >>> 0;
}

const idAt = (ids: string, idStarts: Int32Array, index: number) => ids.slice(idStarts[index], idStarts[index + 1]);

/**
 * Takes the ids of a list's items as the scanner finds them, so that the
 * work is spread over the body's arrival; `places` gives them once all of the
 * list was taken.
 */
export class ItemPlacesBuilder {
  private readonly ids: string[] = [];
  private broken = false;

  /** Reads the ids of the items the list holds beyond those taken so far. */
  take(body: Uint8Array, list: ItemList): void {
    for (let i = this.ids.length; !this.broken && i < list.count; i++) {
      const id = itemId(body, list.bounds[2 * i], list.bounds[2 * i + 1]);
      if (id === null) this.broken = true;
      else this.ids.push(id);
    }
  }

  /** The places of the whole list; null when an item's id could not be read so, as the places must name every item. */
  places(list: ItemList): ItemPlaces | null {
    if (this.broken || this.ids.length !== list.count) return null;
    const count = list.count;
    const idStarts = new Int32Array(count + 1);
    for (let i = 0; i < count; i++) idStarts[i + 1] = idStarts[i] + this.ids[i].length;
    const ids = this.ids.join("");
    let size = 16;
    while (size < 2 * count) size *= 2;
    const table = new Int32Array(size);
    for (let i = 0; i < count; i++) {
      let slot = hash(this.ids[i]) & (size - 1);
      // The first of an id that stands twice keeps it, as a parser's search in order finds it.
      while (table[slot] !== 0 && this.ids[table[slot] - 1] !== this.ids[i]) slot = (slot + 1) & (size - 1);
      if (table[slot] === 0) table[slot] = i + 1;
    }
    return { ids, idStarts, bounds: list.bounds.slice(0, 2 * count), table };
  }
}

/** The places of the list's items, all at once. */
export function itemPlaces(body: Uint8Array, list: ItemList): ItemPlaces | null {
  const builder = new ItemPlacesBuilder();
  builder.take(body, list);
  return builder.places(list);
}

/** Item `id`'s first byte and the byte after its last; undefined when the places name no such item. */
export function placeOf(places: ItemPlaces, id: string): [number, number] | undefined {
  const { ids, idStarts, bounds, table } = places;
  const mask = table.length - 1;
  for (let slot = hash(id) & mask, probes = 0; probes <= mask && table[slot] !== 0; slot = (slot + 1) & mask, probes++) {
    const index = table[slot] - 1;
    if (idAt(ids, idStarts, index) === id) return [bounds[2 * index], bounds[2 * index + 1]];
  }
  return undefined;
}

/** Places as read back from storage, when they have that shape; anything else is none. */
export function storedPlaces(value: unknown): ItemPlaces | undefined {
  const places = value as Partial<ItemPlaces> | null;
  if (typeof places !== "object" || places === null || typeof places.ids !== "string") return undefined;
  const { idStarts, bounds, table } = places;
  if (!(idStarts instanceof Int32Array) || !(bounds instanceof Int32Array) || !(table instanceof Int32Array)) return undefined;
  const count = idStarts.length - 1;
  const sized = count >= 0 && bounds.length === 2 * count && table.length > count && (table.length & (table.length - 1)) === 0;
  if (!sized || idStarts[count] !== places.ids.length) return undefined;
  // An entry beyond the items would be read as one.
  if (table.some((entry) => entry < 0 || entry > count)) return undefined;
  return places as ItemPlaces;
}
