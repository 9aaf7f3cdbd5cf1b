import { describe, expect, it } from "vitest";
import { ItemPlacesBuilder, itemPlaces, placeOf, storedPlaces } from "./itemPlaces";
import { findItemList, ItemListScanner } from "./syncBodyItems";

const bytes = (text: string) => new TextEncoder().encode(text);
const answerOf = (items: string[]) => bytes(`{"profile":{},"ciphers":[${items.join(",")}],"folders":[]}`);

function placesOf(body: Uint8Array) {
  const list = findItemList(body);
  return list && itemPlaces(body, list);
}

/** What the places give for `id`: the item's text there, or undefined. */
function textAt(body: Uint8Array, id: string): string | undefined {
  const places = placesOf(body);
  const place = places && placeOf(places, id);
  return place ? new TextDecoder().decode(body.subarray(...place)) : undefined;
}

describe("the places of a copy's items", () => {
  it.each([
    ["an id among other members", `{"name":"b","id":"b","notes":{"id":"inner"}}`, "b", `{"name":"b","id":"b","notes":{"id":"inner"}}`],
    ["an id written with space around it", `{ "id" : "b" , "x" : [1, {"id":"c"}] }`, "b", `{ "id" : "b" , "x" : [1, {"id":"c"}] }`],
    ["an id that is only another member's text", `{"id":"b","name":"c"}`, "c", undefined],
    ["an id within a member inside", `{"id":"b","notes":{"id":"c"}}`, "c", undefined],
    ["an id beyond ASCII", `{"id":"é-1"}`, "é-1", `{"id":"é-1"}`],
  ])("find %s", (_case, second, id, text) => {
    expect(textAt(answerOf([`{"id":"a"}`, second, `{"id":"z"}`]), id)).toBe(text);
  });

  it("name the first of two items with one id, as a search in order finds it", () => {
    expect(textAt(answerOf([`{"id":"a","n":1}`, `{"id":"a","n":2}`]), "a")).toBe(`{"id":"a","n":1}`);
  });

  it.each([
    ["an id with an escape", `{"id":"\\u0061"}`],
    ["a member's name with an escape", `{"\\u0069d":"b","id":"c"}`],
    ["an id named twice", `{"id":"b","id":"c"}`],
    ["no id", `{"name":"b"}`],
    ["an id that is no string", `{"id":7}`],
    ["an item that is no object", `"b"`],
  ])("are none when one item has %s, as they must name every item", (_case, item) => {
    expect(placesOf(answerOf([`{"id":"a"}`, item]))).toBeNull();
  });

  it("are the same taken as the bytes come as taken at once", () => {
    const body = answerOf(Array.from({ length: 40 }, (_, i) => `{"id":"item-${i}","name":"${"x".repeat(i)}"}`));
    const scanner = new ItemListScanner();
    const builder = new ItemPlacesBuilder();
    for (let end = 7; end < body.length; end += 13) {
      scanner.advance(body.subarray(0, end), false);
      builder.take(body.subarray(0, end), scanner.listSoFar());
    }
    scanner.advance(body, true);
    builder.take(body, scanner.result()!);
    expect(builder.places(scanner.result()!)).toEqual(placesOf(body));
  });

  it("are taken back from storage only in their own shape", () => {
    const places = placesOf(answerOf([`{"id":"a"}`, `{"id":"b"}`]))!;
    expect(storedPlaces(structuredClone(places))).toEqual(places);
    for (const broken of [
      null,
      "places",
      { ...places, ids: "ab!" },
      { ...places, bounds: places.bounds.slice(2) },
      { ...places, table: Int32Array.of(0, 3, 0) },
      { ...places, table: places.table.map((entry) => (entry === 0 ? 9 : entry)) },
      { ...places, idStarts: Array.from(places.idStarts) },
    ])
      expect(storedPlaces(broken)).toBeUndefined();
  });
});
