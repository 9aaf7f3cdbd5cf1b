import { describe, expect, it, vi } from "vitest";
import { apiCreateCipher, apiImportCiphers, setPlatformFetch } from "../server_api";
import { CipherKind, type DecryptedCipher, encryptCipher, newCipher } from "../vault_crypto";
import { PASSWORD, useStoreWorld } from "./test/harness";

const world = useStoreWorld();
const state = () => world.store.getState();

function login(name: string): DecryptedCipher {
  const item = newCipher(CipherKind.Login);
  return { ...item, name, login: { ...item.login!, username: `${name}@example.com`, password: "pw" } };
}

/** An account with `count` items on the server, synced. */
async function syncedVault(count: number): Promise<void> {
  await world.signUp("ada@example.com");
  const ring = state().ring!;
  const ciphers = await Promise.all(Array.from({ length: count }, (_, i) => encryptCipher(login(`Item ${i}`), ring)));
  await apiImportCiphers({ ciphers, folders: [], folderRelationships: [] });
  await state().sync({ silent: true });
  await world.settle();
}

describe("an edit of a large vault", () => {
  it("stores only the records it changed, never the whole copy again", async () => {
    await syncedVault(1_500);
    const write = vi.spyOn(world.syncCache, "write");
    const [first, second] = state().vault.ciphers;
    await state().saveCipher({ ...first, name: "Renamed" });
    await state().deleteCipher(second.id, false);
    await state().toggleFavorite(state().vault.ciphers.find((item) => item.id === first.id)!);
    await world.settle();
    expect(write.mock.calls.length).toBeGreaterThan(0);
    for (const [, update] of write.mock.calls) expect(update.copy).toBeUndefined();
    expect(write.mock.calls.at(-1)![1].changes).toHaveLength(3);
    const stored = (await world.storedSync(state().account!.userId))!;
    expect(stored.ciphers).toHaveLength(1_500);
    expect(stored.ciphers.find((entry) => entry.id === second.id)?.deletedDate).toBeTruthy();
  });

  it("a new sync stores the server's copy and starts the changes anew", async () => {
    await syncedVault(10);
    await state().saveCipher(login("New"));
    await world.settle();
    const write = vi.spyOn(world.syncCache, "write");
    await state().sync({ silent: true });
    await world.settle();
    expect(write).toHaveBeenCalledTimes(1);
    expect(write.mock.calls[0][1]).toMatchObject({ copy: { head: { profile: { email: "ada@example.com" } } }, changes: [] });
    expect(state().account!.sync!.changes).toEqual([]);
    expect((await world.cachedSync())!.ciphers).toHaveLength(11);
  });
});

describe("an unlock from the cache", () => {
  it.each<[string, () => Promise<unknown>]>([
    ["a saved item", () => state().saveCipher(login("Added"))],
    ["an edited item", () => state().saveCipher({ ...state().vault.ciphers[0], name: "Edited" })],
    ["an item in the trash", () => state().deleteCipher(state().vault.ciphers[1].id, false)],
    ["an item deleted", () => state().deleteCipher(state().vault.ciphers[1].id, true)],
    [
      "a deleted folder",
      async () => {
        const folder = await state().saveFolder(null, "Work");
        await state().saveCipher({ ...state().vault.ciphers[0], folderId: folder });
        await state().deleteFolder(folder);
      },
    ],
  ])("after %s shows the vault as it stood, with the server unreachable", async (_case, edit) => {
    await syncedVault(3);
    await edit();
    const before = state().vault;
    await world.restart();
    setPlatformFetch(async () => {
      throw new Error("offline");
    });
    await state().unlockWithPassword(PASSWORD);
    expect(state().vault).toEqual(before);
  });
});

describe("the cached copy's bytes", () => {
  it("are read while the lock screen waits, and read anew when a sync replaced the copy meanwhile", async () => {
    await syncedVault(2);
    await apiCreateCipher(await encryptCipher(login("From elsewhere"), state().ring!));
    const readBody = vi.spyOn(world.syncCache, "readBody");
    await world.restart();
    expect(readBody).toHaveBeenCalledTimes(1);
    await state().sync({ silent: true });
    setPlatformFetch(async () => {
      throw new Error("offline");
    });
    await state().unlockWithPassword(PASSWORD);
    expect(state().vault.ciphers.map((item) => item.name)).toContain("From elsewhere");
    expect(readBody).toHaveBeenCalledTimes(2);
  });
});
