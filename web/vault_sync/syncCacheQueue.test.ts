import { describe, expect, it } from "vitest";
import { itemPlaces } from "./itemPlaces";
import { MemorySyncCache, type SyncCacheWrite } from "./syncCache";
import { findItemList } from "./syncBodyItems";
import { SyncCacheQueue } from "./syncCacheQueue";

const body = new TextEncoder().encode(`{"profile":{},"ciphers":[{"id":"a"},{"id":"b","name":"2.b|iv|mac"}],"folders":[]}`);
const copy = (places: boolean): NonNullable<SyncCacheWrite["copy"]> => ({
  body,
  head: { profile: {} } as NonNullable<SyncCacheWrite["copy"]>["head"],
  places: places ? itemPlaces(body, findItemList(body)!) : null,
});
const text = (bytes: Uint8Array | null | undefined) => bytes && new TextDecoder().decode(bytes);

describe("an item of the newest copy", () => {
  it.each([
    ["with its places", true, `{"id":"b","name":"2.b|iv|mac"}`],
    ["without places, to be read whole", false, undefined],
  ])("is read from the copy still being written, %s", async (_case, places, expected) => {
    const stored = new MemorySyncCache();
    let finish = () => {};
    const slow = Object.assign(Object.create(stored) as MemorySyncCache, {
      write: (userId: string, update: SyncCacheWrite) => new Promise<void>((done) => (finish = () => done(stored.write(userId, update)))),
    });
    const queue = new SyncCacheQueue(slow);
    queue.storeCopy("u1", copy(places));
    expect(text(await queue.readItem("u1", "b"))).toBe(expected);
    // Also once its write has begun, and from the cache once it has ended.
    await new Promise((done) => setTimeout(done));
    expect(text(await queue.readItem("u1", "b"))).toBe(expected);
    finish();
    await queue.settled();
    expect(text(await queue.readItem("u1", "b"))).toBe(expected);
    expect(await queue.readItem("u1", "c")).toBe(places ? null : undefined);
  });
});
