// JSON.parse keeps the last of a member named twice, where another reader of
// the same text may keep the first: an answer that names a member twice in
// any object, in any spelling, has no one meaning, and is refused. This walk
// over the text finds such a member; it judges nothing else (the parse does)
// and never throws. It works on the decoded text because the engines search a
// string for a quote far faster than bytes. Names are compared by a hash of
// what they mean (an escaped one decoded first), and equal hashes by the names.

import { BACKSLASH, CLOSE_BRACE, COLON, isJsonSpace, OPEN_BRACE, QUOTE } from "../bytes";

// An object with more names than this is searched through a map, so a hostile one cannot make the walk quadratic.
const LINEAR_NAMES = 64;

/** The offset of the closing quote of the string that opens at `at`, or -1. */
function stringEnd(text: string, at: number): number {
  let from = at + 1;
  for (;;) {
    const quote = text.indexOf('"', from);
    if (quote < 0) return -1;
    if (text.charCodeAt(quote - 1) !== BACKSLASH) return quote;
    let slashes = 1;
    while (text.charCodeAt(quote - 1 - slashes) === BACKSLASH) slashes++;
    if (slashes % 2 === 0) return quote;
    from = quote + 1;
  }
}

function hashOf(text: string, from: number, to: number): number {
  let hash = 0x811c9dc5;
  for (let i = from; i < to; i++) hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193);
  return hash | 0;
}

/** What the name quoted in `start`..`end` (the quotes included) means; null when it is no JSON string. */
function nameAt(text: string, start: number, end: number, escaped: boolean): string | null {
  if (!escaped) return text.slice(start + 1, end - 1);
  try {
    const name: unknown = JSON.parse(text.slice(start, end));
    return typeof name === "string" ? name : null;
  } catch {
    return null;
  }
}

/** The names of the open objects, innermost last: a hash and where each name's quoted text lies. */
class Names {
  hashes = new Int32Array(256);
  starts = new Int32Array(256);
  ends = new Int32Array(256);
  escaped = new Uint8Array(256);
  count = 0;
  /** Where each open object's names begin, and the map of one that has many. */
  frames: number[] = [];
  maps: Array<Map<number, number[]> | null> = [];

  open(): void {
    this.frames.push(this.count);
    this.maps.push(null);
  }

  close(): void {
    if (this.frames.length === 0) return;
    this.count = this.frames.pop()!;
    this.maps.pop();
  }

  /** Whether the innermost object already holds the name of `hash` quoted in `start`..`end`. */
  has(text: string, hash: number, start: number, end: number, escaped: boolean): boolean {
    const map = this.maps[this.maps.length - 1];
    let name: string | null | undefined;
    if (map) {
      for (const index of map.get(hash) ?? []) if (this.nameOf(text, index) === (name ??= nameAt(text, start, end, escaped))) return true;
      return false;
    }
    const hashes = this.hashes;
    for (let i = this.frames[this.frames.length - 1]; i < this.count; i++) {
      if (hashes[i] === hash && this.nameOf(text, i) === (name ??= nameAt(text, start, end, escaped))) return true;
    }
    return false;
  }

  private nameOf(text: string, index: number): string | null {
    return nameAt(text, this.starts[index], this.ends[index], this.escaped[index] === 1);
  }

  add(hash: number, start: number, end: number, escaped: boolean): void {
    if (this.count === this.hashes.length) {
      for (const field of ["hashes", "starts", "ends"] as const) {
        const grown = new Int32Array(this.count * 2);
        grown.set(this[field]);
        this[field] = grown;
      }
      const grown = new Uint8Array(this.count * 2);
      grown.set(this.escaped);
      this.escaped = grown;
    }
    const index = this.count++;
    this.hashes[index] = hash;
    this.starts[index] = start;
    this.ends[index] = end;
    this.escaped[index] = escaped ? 1 : 0;
    const top = this.maps.length - 1;
    const first = this.frames[top];
    let map = this.maps[top];
    if (!map && index - first >= LINEAR_NAMES) {
      map = new Map();
      for (let i = first; i <= index; i++) map.set(this.hashes[i], [...(map.get(this.hashes[i]) ?? []), i]);
      this.maps[top] = map;
    } else if (map) {
      const same = map.get(hash);
      if (same) same.push(index);
      else map.set(hash, [index]);
    }
  }
}

/**
 * The first member that some object of the JSON `text` names more than once,
 * as the parse reads its name; null when there is none. Text that is not JSON
 * may give either answer: the parse refuses it anyway.
 */
export function repeatedMember(text: string): string | null {
  const names = new Names();
  const length = text.length;
  let at = 0;
  while (at < length) {
    const char = text.charCodeAt(at);
    if (char === QUOTE) {
      const close = stringEnd(text, at);
      if (close < 0) return null;
      let next = close + 1;
      while (next < length && isJsonSpace(text.charCodeAt(next))) next++;
      if (text.charCodeAt(next) === COLON && names.frames.length > 0) {
        const seen = nameSeen(text, names, at, close + 1);
        if (seen !== null) return seen;
      }
      at = next;
      continue;
    }
    if (char === OPEN_BRACE) names.open();
    else if (char === CLOSE_BRACE) names.close();
    at++;
  }
  return null;
}

/** Records the name quoted in `start`..`end`; answers it when the innermost object named it before. */
function nameSeen(text: string, names: Names, start: number, end: number): string | null {
  let hash = 0x811c9dc5;
  let escaped = false;
  for (let i = start + 1; i < end - 1; i++) {
    const char = text.charCodeAt(i);
    if (char === BACKSLASH) {
      escaped = true;
      break;
    }
    hash = Math.imul(hash ^ char, 0x01000193);
  }
  if (escaped) {
    // Hashed by what it means, so that it meets the same name written plainly.
    const name = nameAt(text, start, end, true);
    if (name === null) return null;
    hash = hashOf(name, 0, name.length);
  }
  hash |= 0;
  if (names.has(text, hash, start, end, escaped)) return nameAt(text, start, end, escaped);
  names.add(hash, start, end, escaped);
  return null;
}
