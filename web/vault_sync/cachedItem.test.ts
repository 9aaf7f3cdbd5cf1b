import { describe, expect, it, vi } from "vitest";
import { cachedItem, type CopyReader } from "./cachedItem";
import { itemPlaces, placeOf } from "./itemPlaces";
import { findItemList } from "./syncBodyItems";
import type { SyncChange } from "./syncChanges";

const ID = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
const OTHER = "0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9";

const body = (text: string) => new TextEncoder().encode(text);
// The item's id also stands as a text of the item before it, which is no reason to take that one.
const answer = body(
  `{"profile":{"id":"${ID}"},"ciphers":[{"id":"${OTHER}","name":"${ID}","notes":"2.a|b|c"},` +
    `{ "name" : "2.stored|iv|mac", "id" : "${ID}" }],"folders":[]}`,
);

const cases: [string, readonly SyncChange[], Uint8Array, string | undefined][] = [
  ["found among the answer's items by its own id", [], answer, "2.stored|iv|mac"],
  ["with a change of members since", [{ list: "ciphers", id: ID, fields: { name: "2.renamed|iv|mac" } }], answer, "2.renamed|iv|mac"],
  [
    "in an answer the scanner does not take, parsed whole",
    [],
    body(
      `{"profile":{"email":"a@example.com"},"folders":[],"collections":[],"sends":[],"\\u0063iphers":[{"id":"${ID}","type":1,"name":"2.n|iv|mac"}]}`,
    ),
    "2.n|iv|mac",
  ],
  ["absent from the answer", [], body(`{"ciphers":[{"id":"${OTHER}"}]}`), undefined],
];

/** The copy read whole only, as one stored without places. */
const wholeOnly = (bytes: Uint8Array): CopyReader => ({ item: async () => undefined, body: async () => bytes });

/** The copy with its places, as a sync stores it. */
function withPlaces(bytes: Uint8Array): CopyReader {
  const list = findItemList(bytes);
  const places = list && itemPlaces(bytes, list);
  return {
    item: async (id) => {
      if (!places) return undefined;
      const place = placeOf(places, id);
      return place ? bytes.slice(...place) : null;
    },
    body: async () => bytes,
  };
}

describe("an item as the cached copy holds it", () => {
  describe.each([
    ["read whole", wholeOnly],
    ["read by its place", withPlaces],
  ])("%s", (_case, reader) => {
    it.each(cases)("%s", async (_case, changes, bytes, name) => {
      const item = await cachedItem(ID, changes, reader(bytes));
      expect(item?.name).toBe(name);
    });
  });

  it("is read by its place alone, and from the whole copy only when the bytes there are not that item", async () => {
    const body = vi.fn(async () => answer);
    const place = withPlaces(answer);
    expect((await cachedItem(ID, [], { item: place.item, body }))?.name).toBe("2.stored|iv|mac");
    expect(await cachedItem("absent", [], { item: place.item, body })).toBeUndefined();
    expect(body).not.toHaveBeenCalled();
    const elsewhere = { item: async () => new TextEncoder().encode(`{"id":"${OTHER}"}`), body };
    expect((await cachedItem(ID, [], elsewhere))?.name).toBe("2.stored|iv|mac");
    expect(body).toHaveBeenCalledTimes(1);
  });

  it("is taken from the changes that hold it whole, without reading the answer", async () => {
    const reader = { item: vi.fn(async () => answer), body: vi.fn(async () => answer) };
    const put: SyncChange = { list: "ciphers", put: { id: ID, name: "2.saved|iv|mac" } as { id: string } };
    const favourite: SyncChange = { list: "ciphers", id: ID, fields: { favorite: true } };
    expect(await cachedItem(ID, [put, favourite], reader)).toEqual({ id: ID, name: "2.saved|iv|mac", favorite: true });
    expect(await cachedItem(ID, [put, { list: "ciphers", remove: ID }], reader)).toBeUndefined();
    expect(reader.item).not.toHaveBeenCalled();
    expect(reader.body).not.toHaveBeenCalled();
  });
});
