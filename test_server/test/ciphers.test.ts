import { describe, expect, it } from "vitest";
import { account, call, errorOf, loginCipher, multipart, useServer } from "./helpers.ts";

const ctx = useServer();

const create = (token: string, body: unknown) => call(ctx.server, "POST", "/api/ciphers", { token, json: body });
const update = (token: string, id: string, body: unknown) => call(ctx.server, "PUT", `/api/ciphers/${id}`, { token, json: body });

describe("saving items", () => {
  it("answers the item with one details member, empty lists and no attachments", async () => {
    const token = await account(ctx.server, "c@x.com");
    const reply = await create(token, loginCipher({ login: {} }));
    expect(reply.status).toBe(200);
    expect(reply.body).toMatchObject({
      type: 1,
      login: {},
      secureNote: null,
      card: null,
      identity: null,
      sshKey: null,
      fields: [],
      passwordHistory: [],
      attachments: null,
      collectionIds: [],
      organizationId: null,
      folderId: null,
      favorite: false,
      edit: true,
      viewPassword: true,
      deletedDate: null,
    });
    // The real server sends no legacy copy of the details beside the typed member.
    expect(reply.body).not.toHaveProperty("data");
  });

  it.each([
    [1, "login"],
    [2, "secureNote"],
    [3, "card"],
    [4, "identity"],
    [5, "sshKey"],
  ])("type %s without its %s details is refused", async (type, member) => {
    const token = await account(ctx.server, "d@x.com");
    const reply = await create(token, loginCipher({ type, login: null, [member]: null }));
    expect(reply.body).toEqual(errorOf("Data missing"));
  });

  it.each([
    ["another user's folder", "foreign", "Invalid folder"],
    ["a folder that does not exist", "no-such-folder", "Invalid folder"],
  ])("refuses %s", async (_case, which, message) => {
    const token = await account(ctx.server, "f@x.com");
    const other = await account(ctx.server, "other@x.com");
    const foreign = await call(ctx.server, "POST", "/api/folders", { token: other, json: { name: "2.f" } });
    const folderId = which === "foreign" ? foreign.body.id : which;
    expect((await create(token, loginCipher({ folderId }))).body.message).toBe(message);
  });

  it("refuses a stale lastKnownRevisionDate more than 1 s old and sets the revision to server time", async () => {
    const token = await account(ctx.server, "s@x.com");
    const created = await create(token, loginCipher());
    const stored = Date.parse(created.body.revisionDate);
    ctx.server.control.advanceTime(5000);
    const iso = (ms: number) => new Date(ms).toISOString();
    const stale = await update(token, created.body.id, loginCipher({ lastKnownRevisionDate: iso(stored - 2000) }));
    expect(stale.body).toEqual(errorOf("The client copy of this cipher is out of date. Resync the client and try again."));
    const withinSecond = await update(token, created.body.id, loginCipher({ lastKnownRevisionDate: iso(stored - 1500) }));
    expect(withinSecond.status).toBe(200);
    expect(Date.parse(withinSecond.body.revisionDate)).toBe(stored + 5000);
    const fresh = await update(token, created.body.id, loginCipher({ lastKnownRevisionDate: withinSecond.body.revisionDate }));
    expect(fresh.status).toBe(200);
  });

  it("refuses to change another user's item", async () => {
    const owner = await account(ctx.server, "o@x.com");
    const intruder = await account(ctx.server, "i@x.com");
    const created = await create(owner, loginCipher());
    expect((await update(intruder, created.body.id, loginCipher())).body.message).toBe("Cipher is not write accessible");
  });

  it("requires a string key in every attachments2 entry", async () => {
    const token = await account(ctx.server, "k@x.com");
    const created = await create(token, loginCipher());
    const noKey = await update(token, created.body.id, loginCipher({ attachments2: { abc: { fileName: "2.n", key: null } } }));
    expect(noKey.status).toBe(422);
  });

  it("moves with partial (boolean favourite), trashes, restores and deletes", async () => {
    const token = await account(ctx.server, "p@x.com");
    const folder = await call(ctx.server, "POST", "/api/folders", { token, json: { name: "2.f" } });
    const { id } = (await create(token, loginCipher())).body;
    const badFavourite = await call(ctx.server, "PUT", `/api/ciphers/${id}/partial`, { token, json: { folderId: null, favorite: "yes" } });
    expect(badFavourite.status).toBe(422);
    const moved = await call(ctx.server, "PUT", `/api/ciphers/${id}/partial`, {
      token,
      json: { folderId: folder.body.id, favorite: true },
    });
    expect(moved.body).toMatchObject({ folderId: folder.body.id, favorite: true });

    ctx.server.control.advanceTime(1000);
    const trashed = await call(ctx.server, "PUT", `/api/ciphers/${id}/delete`, { token });
    expect(trashed.status).toBe(200);
    expect(trashed.text).toBe("");
    let synced = await call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token });
    expect(synced.body.ciphers[0].deletedDate).toBe("2025-03-01T12:00:01.000000Z");

    const restored = await call(ctx.server, "PUT", `/api/ciphers/${id}/restore`, { token });
    expect(restored.body.deletedDate).toBeNull();
    expect((await call(ctx.server, "DELETE", `/api/ciphers/${id}`, { token })).status).toBe(200);
    synced = await call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token });
    expect(synced.body.ciphers).toEqual([]);
  });

  it("imports items and folders with their relationships; all three lists are required", async () => {
    const token = await account(ctx.server, "imp@x.com");
    const missing = await call(ctx.server, "POST", "/api/ciphers/import", { token, json: { ciphers: [], folders: [] } });
    expect(missing.status).toBe(422);
    const reply = await call(ctx.server, "POST", "/api/ciphers/import", {
      token,
      json: {
        ciphers: [loginCipher(), loginCipher({ type: 2, login: null, secureNote: { type: 0 } })],
        folders: [{ name: "2.folder" }],
        folderRelationships: [{ key: 1, value: 0 }],
      },
    });
    expect(reply.status).toBe(200);
    const synced = await call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token });
    expect(synced.body.folders).toHaveLength(1);
    const folderIds = synced.body.ciphers.map((c: { folderId: string | null }) => c.folderId);
    expect(folderIds.sort()).toEqual([synced.body.folders[0].id, null].sort());
  });
});

describe("import", () => {
  it("files items into an existing folder given by id, makes a new one for another user's id, and refuses a bad relationship whole", async () => {
    const token = await account(ctx.server, "imp2@x.com");
    const other = await account(ctx.server, "imp3@x.com");
    const mine = await call(ctx.server, "POST", "/api/folders", { token, json: { name: "2.mine" } });
    const theirs = await call(ctx.server, "POST", "/api/folders", { token: other, json: { name: "2.theirs" } });
    const reply = await call(ctx.server, "POST", "/api/ciphers/import", {
      token,
      json: {
        ciphers: [loginCipher(), loginCipher()],
        folders: [
          { name: "2.ignored", id: mine.body.id },
          { name: "2.new", id: theirs.body.id },
        ],
        folderRelationships: [
          { key: 0, value: 0 },
          { key: 1, value: 1 },
        ],
      },
    });
    expect(reply.status).toBe(200);
    let synced = await call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token });
    expect(synced.body.folders.map((f: { name: string }) => f.name).sort()).toEqual(["2.mine", "2.new"]);
    const created = synced.body.folders.find((f: { name: string }) => f.name === "2.new").id;
    expect(synced.body.ciphers.map((c: { folderId: string }) => c.folderId).sort()).toEqual([mine.body.id, created].sort());

    const refused = await call(ctx.server, "POST", "/api/ciphers/import", {
      token,
      json: { ciphers: [loginCipher()], folders: [{ name: "2.f" }], folderRelationships: [{ key: 0, value: 1 }] },
    });
    expect(refused.status).toBe(400);
    expect(refused.body.message).toBe("Invalid folder");
    synced = await call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token });
    expect(synced.body.folders).toHaveLength(2);
    expect(synced.body.ciphers).toHaveLength(2);
  });
});

describe("request size limits", () => {
  /** An import of valid items (notes of 10,000 characters) whose JSON has exactly `bytes` bytes. */
  function importOfSize(bytes: number) {
    const ciphers: unknown[] = [];
    const body = { ciphers, folders: [{ name: "2.folder" }], folderRelationships: [{ key: 0, value: 0 }] };
    const item = loginCipher({ notes: "2." + "n".repeat(9_998) });
    const itemBytes = Buffer.byteLength(JSON.stringify(item)) + 1;
    const count = Math.floor((bytes - Buffer.byteLength(JSON.stringify(body)) - 1) / itemBytes);
    for (let i = 0; i < count; i++) ciphers.push(item);
    // The folder's name takes up the rest.
    body.folders[0].name += "f".repeat(bytes - Buffer.byteLength(JSON.stringify(body)));
    return body;
  }

  it.each([
    [20_000_000, 200],
    [20_000_001, 413],
  ])(
    "answers an import of %i bytes with %i",
    async (bytes, status) => {
      const token = await account(ctx.server, "big@x.com");
      const text = JSON.stringify(importOfSize(bytes));
      expect(Buffer.byteLength(text)).toBe(bytes);
      const reply = await call(ctx.server, "POST", "/api/ciphers/import", {
        token,
        raw: text,
        headers: { "Content-Type": "application/json; charset=utf-8" },
      });
      expect(reply.status).toBe(status);
      const synced = await call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token });
      if (status === 413) {
        expect(reply.headers.get("content-type")).toBe("text/html; charset=utf-8");
        expect(reply.text).toContain("<h1>413: Payload Too Large</h1>");
        // Refused before the handler: no folder, no item.
        expect(synced.body.ciphers).toHaveLength(0);
        expect(synced.body.folders).toHaveLength(0);
      } else {
        expect(synced.body.ciphers.length).toBeGreaterThan(1_900);
      }
    },
    60_000,
  );
});

describe("sync", () => {
  it("has the members the client reads, and no hint in the profile", async () => {
    const token = await account(ctx.server, "sync@x.com");
    const reply = await call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token });
    expect(Object.keys(reply.body).sort()).toEqual(
      ["ciphers", "collections", "domains", "folders", "object", "policies", "profile", "sends"].sort(),
    );
    expect(reply.body).toMatchObject({ object: "sync", domains: null });
    expect(reply.body.profile).toMatchObject({
      email: "sync@x.com",
      key: "2.userkey|iv|mac",
      privateKey: "2.priv|iv|mac",
      organizations: [],
    });
    expect(reply.body.profile.creationDate).toMatch(/\.\d{6}Z$/);
    expect(reply.body.profile).not.toHaveProperty("masterPasswordHint");
  });

  it("lists items without the legacy data member", async () => {
    const token = await account(ctx.server, "sync-items@x.com");
    await create(token, loginCipher());
    const reply = await call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token });
    expect(reply.body.ciphers).toHaveLength(1);
    expect(reply.body.ciphers[0]).toMatchObject({ type: 1, login: expect.any(Object) });
    expect(reply.body.ciphers[0]).not.toHaveProperty("data");
  });

  it.each([
    ["no version header", undefined, false],
    ["2024.11.9", "2024.11.9", false],
    ["2024.12.0", "2024.12.0", true],
    ["2025.9.0", "2025.9.0", true],
  ])("SSH-key items for a client with %s are shown: %s", async (_case, version, shown) => {
    const token = await account(ctx.server, "ssh@x.com");
    await create(token, loginCipher({ type: 5, login: null, sshKey: { privateKey: "2.a", publicKey: "2.b", keyFingerprint: "2.c" } }));
    await create(token, loginCipher());
    const headers: Record<string, string> = version ? { "Bitwarden-Client-Version": version } : {};
    const reply = await call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token, headers });
    expect(reply.body.ciphers.map((c: { type: number }) => c.type).sort()).toEqual(shown ? [1, 5] : [1]);
  });
});

describe("attachments", () => {
  async function itemWithAttachment(fileSize: number | string) {
    const token = await account(ctx.server, "att@x.com");
    const cipher = (await create(token, loginCipher())).body;
    const announced = await call(ctx.server, "POST", `/api/ciphers/${cipher.id}/attachment/v2`, {
      token,
      json: { key: "2.attkey", fileName: "2.filename", fileSize, adminRequest: false },
    });
    return { token, cipher, announced };
  }

  it("takes a multipart upload over 20 MB", async () => {
    const size = 21_000_000;
    const { token, cipher, announced } = await itemWithAttachment(size);
    const upload = multipart("2.filename", Buffer.alloc(size));
    const uploaded = await call(ctx.server, "POST", `/api/ciphers/${cipher.id}/attachment/${announced.body.attachmentId}`, {
      token,
      ...upload,
    });
    expect(uploaded.status).toBe(200);
  }, 60_000);

  it("announces, uploads, lists with sizes as strings and serves the bytes by a 5-minute address", async () => {
    const bytes = Buffer.from("encrypted-bytes");
    const { token, cipher, announced } = await itemWithAttachment(bytes.length);
    expect(announced.body).toMatchObject({ fileUploadType: 0, url: expect.any(String), object: "attachment-fileUpload" });
    expect(announced.body.cipherResponse.id).toBe(cipher.id);
    const aid = announced.body.attachmentId;

    const upload = multipart("2.filename", bytes);
    const uploaded = await call(ctx.server, "POST", `/api/ciphers/${cipher.id}/attachment/${aid}`, { token, ...upload });
    expect(uploaded.status).toBe(200);

    const synced = await call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token });
    expect(synced.body.ciphers[0].attachments[0]).toMatchObject({
      id: aid,
      size: String(bytes.length),
      key: "2.attkey",
      fileName: "2.filename",
    });

    const described = await call(ctx.server, "GET", `/api/ciphers/${cipher.id}/attachment/${aid}`, { token });
    expect(described.body.url.startsWith(`${ctx.server.url}/attachments/`)).toBe(true);
    const download = await fetch(described.body.url);
    expect(Buffer.from(await download.arrayBuffer())).toEqual(bytes);

    ctx.server.control.advanceTime((5 * 60 + 31) * 1000);
    expect((await fetch(described.body.url)).status).toBe(400);

    expect((await call(ctx.server, "DELETE", `/api/ciphers/${cipher.id}/attachment/${aid}`, { token })).status).toBe(200);
    const after = await call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token });
    expect(after.body.ciphers[0].attachments).toBeNull();
  });

  it.each([
    ["1 MiB smaller", 2 * 1024 * 1024, 1024 * 1024, 200],
    ["just over 1 MiB larger", 10, 10 + 1024 * 1024 + 1, 400],
  ])("an upload %s than announced answers %s", async (_case, announcedSize, actualSize, status) => {
    const { token, cipher, announced } = await itemWithAttachment(String(announcedSize));
    const upload = multipart("2.filename", Buffer.alloc(actualSize));
    const reply = await call(ctx.server, "POST", `/api/ciphers/${cipher.id}/attachment/${announced.body.attachmentId}`, {
      token,
      ...upload,
    });
    expect(reply.status).toBe(status);
    if (status === 400) expect(reply.body.message).toMatch(/^Attachment size mismatch/);
  });

  it("needs the part named data", async () => {
    const { token, cipher, announced } = await itemWithAttachment(3);
    const upload = multipart("2.filename", Buffer.from("abc"), "file");
    const reply = await call(ctx.server, "POST", `/api/ciphers/${cipher.id}/attachment/${announced.body.attachmentId}`, {
      token,
      ...upload,
    });
    expect(reply.status).toBe(422);
  });
});

describe("archiving items", () => {
  it("carries archivedDate in the item and sync answers, and an update without it un-archives", async () => {
    const token = await account(ctx.server, "archive@x.com");
    const created = await create(token, loginCipher());
    expect(created.body.archivedDate).toBeNull();
    const id = created.body.id;

    const archived = await call(ctx.server, "PUT", `/api/ciphers/${id}/archive`, { token });
    expect(archived.status).toBe(200);
    const date = archived.body.archivedDate;
    expect(typeof date).toBe("string");
    const synced = await call(ctx.server, "GET", "/api/sync", { token });
    expect(synced.body.ciphers.find((c: { id: string }) => c.id === id).archivedDate).toBe(date);

    // Sent back unchanged, it stays; left out, the item is un-archived.
    const kept = await update(token, id, loginCipher({ archivedDate: date, lastKnownRevisionDate: archived.body.revisionDate }));
    expect(kept.body.archivedDate).toBe(date);
    const dropped = await update(token, id, loginCipher({ lastKnownRevisionDate: kept.body.revisionDate }));
    expect(dropped.body.archivedDate).toBeNull();

    await call(ctx.server, "PUT", `/api/ciphers/${id}/archive`, { token });
    const unarchived = await call(ctx.server, "PUT", `/api/ciphers/${id}/unarchive`, { token });
    expect(unarchived.body.archivedDate).toBeNull();
  });
});
