import { describe, expect, it } from "vitest";
import { apiCreateCipher, setPlatformFetch } from "../server_api";
import {
  type CipherBody,
  CipherKind,
  type DecryptedCipher,
  encryptBytes,
  encryptCipher,
  newCipher,
  type SendDraft,
  SendKind,
  serializeEncryptedString,
  SymmetricKey,
} from "../vault_crypto";
import { KINDS, ODD_VALUES, otherClientItem, storedTexts } from "../vault_crypto/test/otherClientItem";
import { UNKEYED_ATTACHMENTS_MESSAGE } from "./cipherActions";
import { SEND_KEY_REPLACED_MESSAGE } from "./sendActions";
import { PASSWORD, useStoreWorld } from "./test/harness";
import { textSendDraft } from "./test/sendDrafts";

const world = useStoreWorld();
const state = () => world.store.getState();
const cached = async () => (await world.cachedSync())!;
const storedSync = async () => (await world.storedSync(state().account!.userId))!;

function login(name: string, password = "pw"): DecryptedCipher {
  const item = newCipher(CipherKind.Login);
  return { ...item, name, login: { ...item.login!, username: `${name}@example.com`, password } };
}

const textSend = textSendDraft;

const file = (name: string, text: string) => ({
  name,
  arrayBuffer: async () => new TextEncoder().encode(text).buffer as ArrayBuffer,
});

describe("sync", () => {
  it("runs one at a time: a second call returns at once without a toast", async () => {
    await world.signUp("ada@example.com");
    world.server.control.clearRequests();
    const first = state().sync();
    await state().sync();
    expect(state().syncing).toBe(true);
    await first;
    expect(state().toasts.map((t) => t.message)).toEqual(["Vault synced"]);
    expect(world.server.control.requests().filter((r) => r.path.startsWith("/api/sync"))).toHaveLength(1);
  });

  it("shows an undecryptable record as such and decrypts the rest", async () => {
    await world.signUp("ada@example.com");
    await state().saveCipher(login("Good"));
    const stranger = { userKey: SymmetricKey.generate(), orgKeys: new Map() };
    await apiCreateCipher(await encryptCipher(login("Foreign"), stranger));
    await state().sync({ silent: true });
    expect(state().vault.ciphers.map((c) => c.name)).toEqual(["[error: cannot decrypt]", "Good"]);
  });

  it("a failure toasts only when not silent, and reaches the caller either way", async () => {
    await world.signUp("ada@example.com");
    world.server.control.force401(2);
    await expect(state().sync({ silent: true })).rejects.toThrow();
    expect(state().toasts.filter((t) => t.kind === "error")).toEqual([]);
    world.server.control.force401(2);
    await expect(state().sync()).rejects.toThrow();
    expect(state().toasts.at(-1)?.kind).toBe("error");
    expect(state().syncing).toBe(false);
  });

  it("the answer of a sync that finishes after a switch is dropped", async () => {
    await world.signUp("ada@example.com");
    await world.signUp("bob@example.com");
    const bob = state().account!;
    const ada = state().accounts[0].userId;
    const syncing = state().sync({ silent: true });
    await state().switchAccount(ada);
    await syncing;
    await world.settle();
    expect(state().account?.email).toBe("ada@example.com");
    expect((await world.storedSync(ada))?.profile.email).toBe("ada@example.com");
    expect((await world.storedSync(bob.userId))?.profile.email).toBe("bob@example.com");
    // The records stay small: the cached syncs live only in the cache.
    expect(Object.values(world.storage.json("qk.accounts")).map((record) => (record as { sync?: unknown }).sync)).toEqual([
      undefined,
      undefined,
    ]);
  });
});

describe("item actions keep both copies in step", () => {
  it("a new item is appended, an edited one replaced in place; the vault stays sorted", async () => {
    await world.signUp("ada@example.com");
    const zed = await state().saveCipher(login("Zed"));
    const amy = await state().saveCipher(login("amy"));
    expect((await cached()).ciphers.map((c) => c.id)).toEqual([zed.id, amy.id]);
    expect(state().vault.ciphers.map((c) => c.name)).toEqual(["amy", "Zed"]);
    const edited = await state().saveCipher({ ...zed, name: "Bea", login: { ...zed.login!, password: "new" } });
    expect((await cached()).ciphers.map((c) => c.id)).toEqual([zed.id, amy.id]);
    expect(state().vault.ciphers.map((c) => c.name)).toEqual(["amy", "Bea"]);
    expect(edited.passwordHistory.map((h) => h.password)).toEqual(["pw"]);
    expect((await storedSync()).ciphers).toEqual((await cached()).ciphers);
  });

  it("trash keeps the item with a deletion date, restore clears it, a permanent delete removes it", async () => {
    await world.signUp("ada@example.com");
    const item = await state().saveCipher(login("Item"));
    await state().deleteCipher(item.id, false);
    expect(state().vault.ciphers[0].deletedDate).not.toBeNull();
    expect((await cached()).ciphers[0].deletedDate).toBe(state().vault.ciphers[0].deletedDate);
    await state().restoreCipher(item.id);
    expect([state().vault.ciphers[0].deletedDate, (await cached()).ciphers[0].deletedDate]).toEqual([null, null]);
    await state().deleteCipher(item.id, true);
    expect([state().vault.ciphers, (await cached()).ciphers]).toEqual([[], []]);
  });

  it("favourite flips in both copies, and a fresh sync agrees", async () => {
    await world.signUp("ada@example.com");
    const item = await state().saveCipher(login("Item"));
    await state().toggleFavorite(item);
    expect([state().vault.ciphers[0].favorite, (await cached()).ciphers[0].favorite]).toEqual([true, true]);
    await state().sync({ silent: true });
    expect(state().vault.ciphers[0].favorite).toBe(true);
  });

  it("a patch that arrives after the vault locked is dropped", async () => {
    await world.signUp("ada@example.com");
    const saving = state().saveCipher(login("Late"));
    state().lock();
    await saving;
    expect(state().vault.ciphers).toEqual([]);
    expect((await cached()).ciphers).toEqual([]);
  });
});

describe("an edit of another client's item", () => {
  // The server refuses notes whose encrypted text is over 10,000 characters, so the longest value is the encryption's own test.
  const storable = ODD_VALUES.filter(([value]) => value !== "10,000 characters");

  it.each(storable)(
    "leaves every text it does not change as the server held it, with %s in every text of every kind",
    async (_value, odd) => {
      await world.signUp("ada@example.com");
      const ids: string[] = [];
      for (const [, type] of KINDS) {
        // Attachments come only with their files; the encryption's own tests cover theirs.
        const {
          id: _id,
          attachments: _attachments,
          revisionDate: _revision,
          ...item
        } = otherClientItem(state().unlockedKeys!.userKey.key, type, odd);
        ids.push((await apiCreateCipher(item as unknown as CipherBody)).id);
      }
      const held = async (id: string) => {
        await state().sync({ silent: true });
        return storedTexts((await cached()).ciphers.find((cipher) => cipher.id === id)!);
      };
      const item = (id: string) => state().vault.ciphers.find((cipher) => cipher.id === id)!;
      for (const id of ids) {
        const before = await held(id);
        await state().saveCipher({ ...item(id), name: "Renamed" });
        const renamed = await held(id);
        expect({ ...renamed, name: before.name }).toEqual(before);
        await state().saveCipher({ ...item(id), notes: "New notes" });
        expect({ ...(await held(id)), notes: renamed.notes }).toEqual(renamed);
      }
    },
  );
});

describe("attachments", () => {
  it("added through the server, then downloaded and decrypted", async () => {
    await world.signUp("ada@example.com");
    const item = await state().saveCipher(login("Item"));
    await state().addAttachment(item, file("notes.txt", "attached text"));
    const withFile = state().vault.ciphers[0];
    expect(withFile.attachments.map((a) => a.fileName)).toEqual(["notes.txt"]);
    const downloaded = await state().downloadAttachment(withFile, withFile.attachments[0].id);
    expect({ ...downloaded, data: new TextDecoder().decode(downloaded.data) }).toEqual({ name: "notes.txt", data: "attached text" });
    await state().deleteAttachment(withFile, withFile.attachments[0].id);
    expect(state().vault.ciphers[0].attachments).toEqual([]);
  });

  const LARGER = "The server sent a file larger than this attachment, so it was not downloaded.";
  const OTHER = "The server sent a file that does not match this attachment, so it was not saved.";
  it.each([
    ["a larger file", "larger-attachment-file", { size: 1_000_000 }, LARGER],
    ["a larger file of unannounced length", "larger-attachment-file", { size: 1_000_000, chunked: true }, LARGER],
    ["a file a few bytes longer", "larger-attachment-file", { size: 64 + 16 }, OTHER],
    ["another attachment's file", "other-attachment-file", {}, OTHER],
  ])("a download refuses %s and says so", async (_case, kind, params, message) => {
    await world.signUp("ada@example.com");
    const item = await state().saveCipher(login("Item"));
    await state().addAttachment(item, file("first.txt", "first text"));
    await state().addAttachment(state().vault.ciphers[0], file("second.txt", "second text"));
    const withFiles = state().vault.ciphers[0];
    const [first, second] = withFiles.attachments;
    world.server.control.hostile(kind, { ...params, attachmentId: first.id, servedId: second.id });
    await expect(state().downloadAttachment(withFiles, first.id)).rejects.toThrow(message);
    world.server.control.clearHostile();
    expect(new TextDecoder().decode((await state().downloadAttachment(withFiles, first.id)).data)).toBe("first text");
  });

  it.each([null, "", "many", -1, 1.5])("an attachment recorded with the size %j is not downloaded", async (size) => {
    await world.signUp("ada@example.com");
    const item = await state().saveCipher(login("Item"));
    await state().addAttachment(item, file("notes.txt", "attached text"));
    const withFile = state().vault.ciphers[0];
    world.server.control.clearRequests();
    const unsized = { ...withFile, attachments: [{ ...withFile.attachments[0], size }] };
    await expect(state().downloadAttachment(unsized, unsized.attachments[0].id)).rejects.toThrow(
      "The server gave no size for this attachment, so it was not downloaded.",
    );
    expect(world.server.control.requests()).toEqual([]);
  });

  it("an unknown attachment fails with its message, but only once the vault is found unlocked", async () => {
    await world.signUp("ada@example.com");
    const item = await state().saveCipher(login("Item"));
    await expect(state().downloadAttachment(item, "nope")).rejects.toThrow("Attachment not found");
    state().lock();
    await expect(state().downloadAttachment(item, "nope")).rejects.toThrow("Vault is locked");
  });

  it("moving an item whose attachments have no key of their own is refused before anything is sent", async () => {
    await world.signUp("ada@example.com");
    const item = await state().saveCipher(login("Item"));
    const old = { id: "a1", url: "/x", fileName: "old.pdf", key: null, size: 1, sizeName: "1 B" };
    world.server.control.clearRequests();
    await expect(state().moveToOrganization({ ...item, attachments: [old] }, "org", [])).rejects.toThrow(UNKEYED_ATTACHMENTS_MESSAGE);
    expect(world.server.control.requests()).toEqual([]);
  });
});

describe("folders", () => {
  it("an edited folder moves to the end of the cached list; deleting one leaves its items without a folder", async () => {
    await world.signUp("ada@example.com");
    const work = await state().saveFolder(null, "Work");
    const home = await state().saveFolder(null, "Home");
    expect(state().vault.folders.map((f) => f.name)).toEqual(["Home", "Work"]);
    await state().saveFolder(work, "Office");
    expect((await cached()).folders.map((f) => f.id)).toEqual([home, work]);
    expect(state().vault.folders.map((f) => f.name)).toEqual(["Home", "Office"]);
    const item = await state().saveCipher({ ...login("Filed"), folderId: work });
    await state().deleteFolder(work);
    expect(state().vault.ciphers.find((c) => c.id === item.id)?.folderId).toBeNull();
    expect((await cached()).ciphers.find((c) => c.id === item.id)?.folderId).toBeNull();
    expect((await cached()).folders.map((f) => f.id)).toEqual([home]);
  });
});

describe("Sends", () => {
  it("saved, edited to the end of the cached list, and deleted in both copies", async () => {
    await world.signUp("ada@example.com");
    const first = await state().saveSend(textSend("First"));
    const second = await state().saveSend(textSend("Second"));
    await state().saveSend({ ...textSend("First again"), id: first.id, keyMaterial: first.keyMaterial } as SendDraft);
    expect((await cached()).sends!.map((s) => s.id)).toEqual([second.id, first.id]);
    expect(state().vault.sends.map((s) => s.name)).toEqual(["First again", "Second"]);
    await state().deleteSend(second.id);
    expect([state().vault.sends.length, (await cached()).sends!.length]).toEqual([1, 1]);
  });

  // A login's password under the user key: as a Send's key, its 16 bytes would become the link's.
  const plantedKey = async () =>
    serializeEncryptedString(await encryptBytes(new TextEncoder().encode("Q7#mZp2!vL9xR4tw"), state().unlockedKeys!.userKey));
  const PLANTED_MATERIAL = Buffer.from("Q7#mZp2!vL9xR4tw").toString("base64");

  it("a new Send answered with another key keeps the key made here, says so, and so does the cached copy", async () => {
    await world.signUp("ada@example.com");
    world.server.control.hostile("rewrite-send", { key: await plantedKey(), where: "saved" });
    const send = await state().saveSend(textSend("Door"));
    expect(send).toMatchObject({ name: "Door", text: { text: "hello", hidden: false } });
    expect(send.keyMaterial).not.toBe(PLANTED_MATERIAL);
    expect(state().toasts.map((t) => t.message)).toContain(SEND_KEY_REPLACED_MESSAGE);
    await world.restart();
    setPlatformFetch(async () => {
      throw new Error("offline");
    });
    await state().unlockWithPassword(PASSWORD);
    expect(state().vault.sends.map((s) => [s.name, s.keyMaterial])).toEqual([["Door", send.keyMaterial]]);
  });

  it("a synced Send whose key was swapped is unreadable and has no key material for a link", async () => {
    await world.signUp("ada@example.com");
    await state().saveSend(textSend("Door"));
    world.server.control.hostile("rewrite-send", { key: await plantedKey(), where: "sync" });
    await state().sync({ silent: true });
    expect(state().vault.sends.map((s) => [s.name, s.keyMaterial, s.decryptionFailed])).toEqual([["[error: cannot decrypt]", "", true]]);
  });

  it("an existing file Send given a new file does not upload it", async () => {
    await world.signUp("ada@example.com");
    const draft = { ...textSend("File"), type: SendKind.File, fileName: "a.txt" };
    const send = await state().saveSend(draft, file("a.txt", "first"));
    world.server.control.clearRequests();
    await state().saveSend({ ...draft, id: send.id, keyMaterial: send.keyMaterial } as SendDraft, file("b.txt", "second"));
    expect(world.server.control.requests().map((r) => r.method + " " + r.path)).toEqual([`PUT /api/sends/${send.id}`]);
  });

  it("removing the password of a Send the cached copy lacks patches only the vault", async () => {
    await world.signUp("ada@example.com");
    const send = await state().saveSend({ ...textSend("Guarded"), password: "open sesame" });
    expect(state().vault.sends[0].hasPassword).toBe(true);
    // The copy as it was before the Send was saved: the server's answer had none.
    const sync = state().account!.sync!;
    const changes = sync.changes.filter((change) => !("put" in change && change.put.id === send.id));
    world.store.setState({ account: { ...state().account!, sync: { ...sync, changes } } });
    expect((await cached()).sends).toEqual([]);
    await state().removeSendPassword(send.id);
    expect(state().vault.sends[0].hasPassword).toBe(false);
    expect((await cached()).sends).toEqual([]);
  });
});
