import { describe, expect, it } from "vitest";
import { findItemList, ItemListScanner } from "./syncBodyItems";

const encode = (text: string) => new TextEncoder().encode(text);

const item = (i: number) => ({
  id: `item-${i}`,
  name: `2.iv|da"ta]}{[|mac ${i}`,
  login: { uris: [{ uri: "x\\\\" }] },
  n: i * 1.5,
  ok: true,
});
const answer = (items: unknown[], spaces?: number) =>
  JSON.stringify(
    { profile: { email: "ada@example.com", organizations: [] }, folders: [], ciphers: items, sends: [], object: "sync" },
    null,
    spaces,
  );

// Answers in the usual form and beside it; the scanner must judge each as the whole read does.
const ANSWERS: Array<[string, string]> = [
  ["a usual answer", answer([1, 2, 3].map(item))],
  ["one laid out with spaces and line breaks", answer([1, 2].map(item), 2)],
  ["one with no items", answer([])],
  ["one whose items are numbers and words", answer([12, -3.5e2, true, null, "text"])],
  ["one that ends with its items", `{"profile":{"email":"a@b"},"ciphers":[${JSON.stringify(item(1))}]}  `],
  ["one naming its items twice", `{"ciphers":[],"profile":{},"ciphers":[]}`],
  ["one spelling their name with an escape", `{"profile":{},"\\u0063iphers":[]}`],
  ["one without items", `{"profile":{"email":"a@b"}}`],
  ["one cut short", answer([1, 2].map(item)).slice(0, -40)],
  ["one followed by more", `${answer([item(1)])} {}`],
  ["an empty object", "{}"],
  ["a list", "[1,2]"],
];

/** The scanner given the answer's bytes `step` at a time, then told it has them all. */
function inSteps(body: Uint8Array, step: number): ItemListScanner {
  const scanner = new ItemListScanner();
  for (let end = step; end < body.length; end += step) {
    scanner.advance(body.subarray(0, end), false);
    // An item is counted only once it is whole.
    for (let i = 0; i < scanner.count; i++) expect(scanner.itemBounds(i)[1]).toBeLessThanOrEqual(end);
  }
  scanner.advance(body, true);
  return scanner;
}

describe("the item list of an answer that comes in parts", () => {
  it.each(ANSWERS)("is found in %s as in the whole answer, whatever its parts", (_case, text) => {
    const body = encode(text);
    const whole = findItemList(body);
    for (const step of [1, 2, 7, 64, body.length]) {
      const scanner = inSteps(body, step);
      expect(scanner.result()).toEqual(whole);
    }
  });

  it("finds each item's bytes, and where the profile before them stands", () => {
    const items = [1, 2, 3].map(item);
    const body = encode(answer(items, 2));
    const scanner = inSteps(body, 5);
    const text = (start: number, end: number) => new TextDecoder().decode(body.subarray(start, end));
    expect(items.map((_, i) => JSON.parse(text(...scanner.itemBounds(i))))).toEqual(items);
    expect(JSON.parse(text(scanner.profile!.start, scanner.profile!.end))).toEqual({ email: "ada@example.com", organizations: [] });
  });

  it("knows no profile that comes after the items", () => {
    const scanner = inSteps(encode(`{"ciphers":[],"profile":{"email":"a@b"}}`), 3);
    expect(scanner.result()?.count).toBe(0);
    expect(scanner.profile).toBeNull();
  });
});
