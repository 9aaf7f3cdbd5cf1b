import { afterEach, describe, expect, it, vi } from "vitest";
import { utf8Length } from "../bytes";
import { CipherKind, decryptCipher, newCipher, type ServerCipher, SymmetricKey } from "../vault_crypto";
import { encryptNewItems } from "./encryptItems";
import { nodeSyncWorkerPlatform } from "./nodeSyncWorkers";
import { setSyncWorkerPlatform } from "./syncPool";
import type { SyncWorkerPlatform } from "./syncWorkerPlatform";

const userKey = SymmetricKey.generate();

function logins(count: number) {
  return Array.from({ length: count }, (_, index) => {
    const item = newCipher(CipherKind.Login, "folder-in-the-file");
    item.name = `Login ${index} ✓`;
    item.login!.uris = [{ uri: `https://site${index}.example`, match: null }];
    return item;
  });
}

/** A platform whose workers never start. */
const brokenPlatform: SyncWorkerPlatform = {
  parallelism: 4,
  start: (events) => {
    setTimeout(() => events.fail("the worker script failed to load"));
    return { post: () => {}, terminate: () => {} };
  },
};

afterEach(() => {
  setSyncWorkerPlatform(null);
  vi.restoreAllMocks();
});

describe("encryptNewItems", () => {
  it.each([
    ["this thread", null],
    ["worker threads", nodeSyncWorkerPlatform(3)],
    ["workers that fail to start", brokenPlatform],
  ])(
    "on %s gives every item in order, its byte length, and progress up to the whole",
    async (_case, platform) => {
      vi.spyOn(console, "warn").mockImplementation(() => {});
      setSyncWorkerPlatform(platform);
      const items = logins(2_600);
      const seen: number[] = [];
      const { bodies, bytes } = await encryptNewItems(items, userKey, (done) => seen.push(done));
      expect(bodies).toHaveLength(items.length);
      expect(bytes).toEqual(bodies.map((body) => utf8Length(JSON.stringify(body))));
      expect(seen.at(-1)).toBe(items.length);
      expect(seen.length).toBeGreaterThan(2);
      expect([...seen].sort((a, b) => a - b)).toEqual(seen);
      for (const index of [0, 1_234, 2_599]) {
        const back = await decryptCipher({ ...bodies[index], id: `c${index}` } as unknown as ServerCipher, { userKey, orgKeys: new Map() });
        expect(back.name).toBe(`Login ${index} ✓`);
        expect(back.login!.uris[0].uri).toBe(`https://site${index}.example`);
        // The folder travels beside the item.
        expect(bodies[index].folderId).toBeNull();
      }
    },
    60_000,
  );
});
