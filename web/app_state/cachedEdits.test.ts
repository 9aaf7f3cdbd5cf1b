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
  const unlockedKeys = state().unlockedKeys!;
  const ciphers = await Promise.all(Array.from({ length: count }, (_, i) => encryptCipher(login(`Item ${i}`), unlockedKeys)));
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

describe("an edit made while a sync is in flight", () => {
  const item = (index: number) => state().vault.ciphers[index];
  const folderId = () => state().vault.folders[0].id;

  it.each<[string, () => Promise<unknown>]>([
    ["an edited item", () => state().saveCipher({ ...item(0), name: "Edited" })],
    ["a new item", () => state().saveCipher(login("Added"))],
    ["an item moved to the trash", () => state().deleteCipher(item(1).id, false)],
    ["an item restored", () => state().restoreCipher(state().vault.ciphers.find((entry) => entry.deletedDate)!.id)],
    ["an item deleted", () => state().deleteCipher(item(1).id, true)],
    ["an item a favourite", () => state().toggleFavorite(item(2))],
    ["an item moved into a folder", () => state().saveCipher({ ...item(0), folderId: folderId() })],
    [
      "an item moved out of its folder",
      () => state().saveCipher({ ...state().vault.ciphers.find((entry) => entry.folderId)!, folderId: null }),
    ],
    ["a folder renamed", () => state().saveFolder(folderId(), "Renamed")],
    ["a folder deleted", () => state().deleteFolder(folderId())],
  ])("%s survives the older answer, in the vault and in the cache", async (_case, edit) => {
    await syncedVault(4);
    const folder = await state().saveFolder(null, "Work");
    await state().saveCipher({ ...item(3), folderId: folder });
    await state().deleteCipher(item(2).id, false);
    await state().sync({ silent: true });
    world.server.control.holdNextSyncAnswer();
    const syncing = state().sync({ silent: true });
    await vi.waitFor(() => expect(world.server.control.heldSyncAnswers).toBe(1));
    await edit();
    const edited = state().vault;
    world.server.control.releaseSyncAnswers();
    await syncing;
    expect(state().vault).toEqual(edited);

    await world.restart();
    setPlatformFetch(async () => {
      throw new Error("offline");
    });
    await state().unlockWithPassword(PASSWORD);
    expect(state().vault).toEqual(edited);
  });
});

describe("the cached copy's bytes", () => {
  it("are read while the lock screen waits, and read anew when a sync replaced the copy meanwhile", async () => {
    await syncedVault(2);
    await apiCreateCipher(await encryptCipher(login("From elsewhere"), state().unlockedKeys!));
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

  it("are read by an unlock that comes before the lock screen was painted, as in a hidden window", async () => {
    await syncedVault(3);
    vi.stubGlobal("requestAnimationFrame", () => 0);
    try {
      const readBody = vi.spyOn(world.syncCache, "readBody");
      state().lock();
      await new Promise((done) => setTimeout(done, 10));
      expect(readBody).not.toHaveBeenCalled();
      setPlatformFetch(async () => {
        throw new Error("offline");
      });
      await state().unlockWithPassword(PASSWORD);
      expect(readBody).toHaveBeenCalledTimes(1);
      expect(state().vault.ciphers).toHaveLength(3);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
