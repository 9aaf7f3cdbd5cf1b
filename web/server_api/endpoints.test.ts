import { describe, expect, it } from "vitest";
import { fromBase64, toBase64, utf8Encode } from "../bytes";
import {
  CipherKind,
  decryptFile,
  encryptCipher,
  encryptFile,
  encryptSend,
  encryptText,
  generateRsaKeyPair,
  newCipher,
  publicKeyFromPrivate,
  rsaEncrypt,
  serializeEncryptedString,
  encryptBytes,
  SymmetricKey,
  type UnlockedKeys,
  type SendDraft,
} from "../vault_crypto";
import { buildUnlockedKeys, decryptPrivateKey } from "../account_flows";
import { decryptedVault } from "../vault_sync/test/decryptedVault";
import { apiChangePassword, apiConfig, apiDeleteAccount, apiServerVersion, apiUpdateProfile } from "./accountEndpoints";
import { apiCreateAttachment, apiDeleteAttachment, apiGetAttachment, apiUploadAttachment } from "./attachmentEndpoints";
import {
  apiCreateCipher,
  apiCreateOrgCipher,
  apiDeleteCipher,
  apiImportCiphers,
  apiRestoreCipher,
  apiSetCipherCollections,
  apiShareCipher,
  apiTrashCipher,
  apiUpdateCipher,
  apiUpdateCipherPartial,
} from "./cipherEndpoints";
import { downloadBytes, DownloadTooLargeError } from "./downloadBytes";
import { NOT_A_SERVER_PATH } from "./serverUrl";
import { isOutOfDateRefusal, OUT_OF_DATE_MESSAGE } from "./outOfDate";
import { apiCreateFolder, apiDeleteFolder, apiUpdateFolder } from "./folderEndpoints";
import {
  apiConfirmMember,
  apiCreateCollection,
  apiCreateOrganization,
  apiDeleteCollection,
  apiDeleteOrganization,
  apiGetCollections,
  apiGetMembers,
  apiGetUserPublicKey,
  apiInviteMembers,
  apiLeaveOrganization,
  apiRemoveMember,
  apiUpdateCollection,
  UNREADABLE_COLLECTION_ACCESS_MESSAGE,
} from "./organizationEndpoints";
import { apiCreateFileSend, apiCreateSend, apiDeleteSend, apiRemoveSendPassword, apiUpdateSend, apiUploadSendFile } from "./sendEndpoints";
import { type ClientContext, reply, signUp, syncNow, useClient } from "./test/harness";

const ctx = useClient();

const lastSent = () => ctx.sent.at(-1)!;
const lastJson = () => JSON.parse(String(lastSent().body)) as unknown;
const keysOf = (value: unknown) => Object.keys(value as object);

async function vaultOwner(c: ClientContext, email: string, name = "active"): Promise<UnlockedKeys> {
  const { userKey } = await signUp(c, email, undefined, name);
  return (await buildUnlockedKeys(userKey, await syncNow(), null, null)).keys;
}

async function loginItem(keys: UnlockedKeys, name: string, folderId: string | null = null) {
  const item = newCipher(CipherKind.Login, folderId);
  item.name = name;
  item.login!.username = "tess";
  return encryptCipher(item, keys);
}

describe("server and account", () => {
  it("reads the config without a token", async () => {
    const config = await apiConfig();
    expect(typeof config.version).toBe("string");
    expect(lastSent().headers.Authorization).toBeUndefined();
  });

  it("reads the server's own version, not the API version of the config, without a token", async () => {
    const version = await apiServerVersion();
    expect(version).toMatch(/^\d+\.\d+\.\d+$/);
    expect(version).not.toBe((await apiConfig()).version);
    expect(ctx.sent.at(-2)).toMatchObject({ method: "GET", url: `${ctx.server.url}/api/version` });
    expect(ctx.sent.at(-2)!.headers.Authorization).toBeUndefined();
  });

  it("sends culture first in a profile update, and the new name reaches the sync", async () => {
    await vaultOwner(ctx, "profile@x.com");
    await apiUpdateProfile("Renamed", null);
    expect(keysOf(lastJson())).toEqual(["culture", "name", "masterPasswordHint"]);
    expect(lastJson()).toMatchObject({ culture: "en-US", name: "Renamed" });
    expect((await syncNow()).profile.name).toBe("Renamed");
  });

  it("sends the body of a password change and an account deletion as given", async () => {
    ctx.tokens.signIn("active", { accessToken: "x", refreshToken: "r" });
    ctx.intercept = (url) => (url.endsWith("/connect/token") ? reply(200, { access_token: "a" }) : reply(200, null));
    const change = { masterPasswordHash: "old", newMasterPasswordHash: "new", masterPasswordHint: null, key: "2.k|i|m" };
    await apiChangePassword(change);
    expect(lastSent()).toMatchObject({ method: "POST", url: `${ctx.server.url}/api/accounts/password` });
    expect(lastSent().body).toBe(JSON.stringify(change));
    await apiDeleteAccount("proof");
    expect(lastSent()).toMatchObject({ method: "DELETE", url: `${ctx.server.url}/api/accounts`, body: '{"masterPasswordHash":"proof"}' });
  });
});

describe("items and folders", () => {
  it("create, edit, move, trash, restore and delete round the server and back", async () => {
    const keys = await vaultOwner(ctx, "items@x.com");
    const folder = await apiCreateFolder({ name: await encryptText("Work", keys.userKey) });
    const renamed = await apiUpdateFolder(folder.id, { name: await encryptText("Office", keys.userKey) });
    expect(renamed.id).toBe(folder.id);

    const created = await apiCreateCipher(await loginItem(keys, "Mail", folder.id));
    expect(created).toMatchObject({ folderId: folder.id, attachments: null });
    const saved = await apiUpdateCipher(created.id, {
      ...(await loginItem(keys, "Mail 2", folder.id)),
      lastKnownRevisionDate: created.revisionDate!,
    });
    expect(saved.id).toBe(created.id);
    await apiUpdateCipherPartial(created.id, null, true);
    expect(lastJson()).toEqual({ folderId: null, favorite: true });

    let vault = await decryptedVault(await syncNow(), keys);
    expect(vault.ciphers.map((c) => [c.name, c.folderId, c.favorite])).toEqual([["Mail 2", null, true]]);
    expect(vault.folders.map((f) => f.name)).toEqual(["Office"]);

    await apiTrashCipher(created.id);
    expect(lastSent()).toMatchObject({ method: "PUT", body: undefined });
    expect((await syncNow()).ciphers[0].deletedDate).not.toBeNull();
    await apiRestoreCipher(created.id);
    expect((await syncNow()).ciphers[0].deletedDate).toBeNull();
    await apiDeleteCipher(created.id);
    await apiDeleteFolder(folder.id);
    vault = await decryptedVault(await syncNow(), keys);
    expect([vault.ciphers, vault.folders]).toEqual([[], []]);
  });

  it("refuses an edit of a copy that another edit has overtaken, and tells that refusal from any other", async () => {
    const keys = await vaultOwner(ctx, "stale@x.com");
    const created = await apiCreateCipher(await loginItem(keys, "Mail"));
    ctx.server.control.advanceTime(5_000);
    const other = await apiUpdateCipher(created.id, { ...(await loginItem(keys, "Other")), lastKnownRevisionDate: created.revisionDate! });
    const refusal = async (revision: string, folderId: string | null = null) =>
      apiUpdateCipher(created.id, { ...(await loginItem(keys, "Mine", folderId)), lastKnownRevisionDate: revision }).then(
        () => null,
        (error: unknown) => error,
      );
    const stale = await refusal(created.revisionDate!);
    expect([(stale as Error).message, isOutOfDateRefusal(stale)]).toEqual([OUT_OF_DATE_MESSAGE, true]);
    const misfiled = await refusal(other.revisionDate!, "no-such-folder");
    expect([(misfiled as Error).message, isOutOfDateRefusal(misfiled)]).toEqual(["Invalid folder", false]);
    expect((await decryptedVault(await syncNow(), keys)).ciphers.map((c) => c.name)).toEqual(["Other"]);
  });

  it("imports items with their folders", async () => {
    const keys = await vaultOwner(ctx, "import@x.com");
    await apiImportCiphers({
      ciphers: [await loginItem(keys, "One"), await loginItem(keys, "Two")],
      folders: [{ name: await encryptText("Imported", keys.userKey) }],
      folderRelationships: [{ key: 1, value: 0 }],
    });
    const vault = await decryptedVault(await syncNow(), keys);
    const folderId = vault.folders[0].id;
    expect(vault.ciphers.map((c) => [c.name, c.folderId])).toEqual([
      ["One", null],
      ["Two", folderId],
    ]);
  });
});

describe("attachments", () => {
  it("upload as multipart, then download by the handed-out address without our headers", async () => {
    const keys = await vaultOwner(ctx, "files@x.com");
    const item = await apiCreateCipher(await loginItem(keys, "With file"));
    const fileKey = SymmetricKey.generate();
    const encrypted = await encryptFile(utf8Encode("hello attachment"), fileKey);
    const fileName = await encryptText("hello.txt", keys.userKey);
    const attachmentKey = serializeEncryptedString(await encryptBytes(fileKey.key, keys.userKey));

    const { attachmentId } = await apiCreateAttachment(item.id, { key: attachmentKey, fileName, fileSize: encrypted.length });
    expect(lastJson()).toEqual({ key: attachmentKey, fileName, fileSize: encrypted.length, adminRequest: false });
    await apiUploadAttachment(item.id, attachmentId, encrypted, fileName);
    expect(lastSent().body).toBeInstanceOf(FormData);
    expect(lastSent().headers["Content-Type"]).toBeUndefined();

    const attachment = await apiGetAttachment(item.id, attachmentId);
    expect(attachment.url).toMatch(/^http:\/\//);
    expect(typeof attachment.size).toBe("string");
    const bytes = await downloadBytes(attachment.url, encrypted.length);
    expect(lastSent().headers).toEqual({});
    expect(new TextDecoder().decode(await decryptFile(bytes, fileKey))).toBe("hello attachment");

    await apiDeleteAttachment(item.id, attachmentId);
    expect((await syncNow()).ciphers[0].attachments).toBeNull();
  });
});

describe("downloads", () => {
  it.each([
    ["an absolute address unchanged", "https://files.example.com/a?t=1", "https://files.example.com/a?t=1"],
    ["a path on the server", "/attachments/x/y", "<base>/attachments/x/y"],
  ])("fetch %s with no headers at all", async (_, address, expected) => {
    ctx.tokens.signIn("active", { accessToken: "secret", refreshToken: "r" });
    ctx.intercept = () => reply(200, "bytes");
    expect(new TextDecoder().decode(await downloadBytes(address, 5))).toBe("bytes");
    expect(lastSent()).toEqual({ url: expected.replace("<base>", ctx.server.url), method: "GET", headers: {}, body: undefined });
  });

  it("refuse an answer longer than the caller allows", async () => {
    ctx.intercept = () => reply(200, "bytes");
    await expect(downloadBytes("/attachments/x", 4)).rejects.toBeInstanceOf(DownloadTooLargeError);
  });

  it.each(["@127.0.0.2:1/userinfo", "attachments/x", "file:///etc/passwd"])("refuse %j before any request", async (address) => {
    ctx.sent = [];
    await expect(downloadBytes(address, 100)).rejects.toThrow(NOT_A_SERVER_PATH);
    expect(ctx.sent).toEqual([]);
  });

  it("fail with the status", async () => {
    ctx.intercept = () => reply(404, { message: "gone" });
    await expect(downloadBytes("/attachments/x", 100)).rejects.toMatchObject({ message: "Download failed (404)", status: 404, body: null });
  });
});

describe("Sends", () => {
  const draft = (changes: Partial<SendDraft> = {}): SendDraft => ({
    type: 0,
    name: "Note",
    notes: "",
    text: "the secret",
    hidden: false,
    fileName: "",
    password: "",
    maxAccessCount: null,
    expirationDate: null,
    deletionDate: new Date(Date.parse("2025-03-05T12:00:00Z")).toISOString(),
    disabled: false,
    hideEmail: false,
    ...changes,
  });

  it("create, update, lose their password and go", async () => {
    const keys = await vaultOwner(ctx, "send@x.com");
    const { body } = await encryptSend(draft({ password: "pw" }), keys.userKey);
    const created = await apiCreateSend(body);
    expect(created.password).not.toBeNull();
    const updated = await apiUpdateSend(created.id, { ...body, disabled: true });
    expect(updated.disabled).toBe(true);
    const open = await apiRemoveSendPassword(created.id);
    expect(open.password).toBeNull();
    const vault = await decryptedVault(await syncNow(), keys);
    expect(vault.sends.map((s) => [s.name, s.text?.text])).toEqual([["Note", "the secret"]]);
    await apiDeleteSend(created.id);
    expect((await syncNow()).sends).toEqual([]);
  });

  it("of a file: the length goes with the body, then the upload under its file id", async () => {
    const keys = await vaultOwner(ctx, "filesend@x.com");
    const { body, key } = await encryptSend(draft({ type: 1, text: "", fileName: "a.txt" }), keys.userKey);
    const encrypted = await encryptFile(utf8Encode("file send"), key);
    const { sendResponse } = await apiCreateFileSend(body, encrypted.length);
    expect(keysOf(lastJson()).at(-1)).toBe("fileLength");
    expect(lastJson()).toMatchObject({ fileLength: encrypted.length });
    await apiUploadSendFile(sendResponse.id, sendResponse.file!.id, encrypted, body.file!.fileName);
    const [send] = (await syncNow()).sends!;
    expect(typeof send.file!.size).toBe("string");
  });
});

describe("organisations", () => {
  async function newOrganization(keys: UnlockedKeys) {
    const sync = await syncNow();
    const privateKey = (await decryptPrivateKey(sync.profile.privateKey, keys.userKey))!;
    const orgKey = SymmetricKey.generate();
    const orgRsa = await generateRsaKeyPair();
    const { id } = await apiCreateOrganization({
      name: "Team",
      billingEmail: sync.profile.email,
      collectionName: await encryptText("Default", orgKey),
      key: await rsaEncrypt(orgKey.key, await publicKeyFromPrivate(privateKey)),
      keys: {
        publicKey: toBase64(orgRsa.publicKey),
        encryptedPrivateKey: serializeEncryptedString(await encryptBytes(orgRsa.privateKey, orgKey)),
      },
    });
    expect(keysOf(lastJson())).toEqual(["name", "billingEmail", "collectionName", "key", "keys", "planType"]);
    expect(lastJson()).toMatchObject({ planType: 0 });
    return { id, orgKey };
  }

  it("collections: create, rename keeping assignments, share an item into one, delete", async () => {
    const keys = await vaultOwner(ctx, "owner@x.com");
    const { id, orgKey } = await newOrganization(keys);
    await apiCreateCollection(id, await encryptText("Second", orgKey));
    expect(lastJson()).toMatchObject({ externalId: null, groups: [], users: [] });
    const collections = await apiGetCollections(id);
    expect(collections).toHaveLength(2);

    const target = collections[0];
    await apiUpdateCollection(id, target.id, await encryptText("Renamed", orgKey));
    const details = ctx.sent.at(-2)!;
    expect(details).toMatchObject({ method: "GET", url: `${ctx.server.url}/api/organizations/${id}/collections/${target.id}/details` });
    expect(keysOf(lastJson())).toEqual(["name", "externalId", "groups", "users"]);

    const unlocked = (await buildUnlockedKeys(keys.userKey, await syncNow(), null, null)).keys;
    expect(unlocked.orgKeys.get(id)!.key).toEqual(orgKey.key);
    const personal = await apiCreateCipher(await loginItem(unlocked, "Shared"));
    const item = newCipher(CipherKind.Login);
    item.name = "Shared";
    item.organizationId = id;
    await apiShareCipher(personal.id, { cipher: await encryptCipher(item, unlocked), collectionIds: [target.id] });
    await apiSetCipherCollections(
      personal.id,
      collections.map((c) => c.id),
    );
    expect(lastJson()).toEqual({ collectionIds: collections.map((c) => c.id) });
    await apiCreateOrgCipher({ cipher: await encryptCipher(item, unlocked), collectionIds: [target.id] });

    const vault = await decryptedVault(await syncNow(), (await buildUnlockedKeys(keys.userKey, await syncNow(), null, null)).keys);
    expect(vault.collections.map((c) => c.name)).toHaveLength(2);
    expect(vault.collections.map((c) => c.name)).toContain("Renamed");
    expect(vault.ciphers.map((c) => [c.name, c.organizationId])).toEqual([
      ["Shared", id],
      ["Shared", id],
    ]);
    expect(vault.organizations).toEqual([{ id, name: "Team", enabled: true, type: 0, keyOpened: true }]);
    await apiDeleteCollection(id, target.id);
    expect(await apiGetCollections(id)).toHaveLength(1);
  });

  it("members: invite, confirm by the member's public key, remove; owner deletes, member leaves", async () => {
    const invitee = await vaultOwner(ctx, "member@x.com", "member");
    const ownerKeys = await vaultOwner(ctx, "boss@x.com", "boss");
    const { id, orgKey } = await newOrganization(ownerKeys);
    const [collection] = await apiGetCollections(id);

    await apiInviteMembers(id, ["member@x.com"], 2, [{ id: collection.id, readOnly: true }]);
    expect(lastJson()).toEqual({
      emails: ["member@x.com"],
      type: 2,
      collections: [{ id: collection.id, readOnly: true, hidePasswords: false, manage: false }],
      groups: [],
      accessAll: false,
      accessSecretsManager: false,
      permissions: {},
    });
    const member = (await apiGetMembers(id)).find((m) => m.email === "member@x.com")!;
    expect(member.status).toBe(1);
    const { publicKey } = await apiGetUserPublicKey(member.userId!);
    await apiConfirmMember(id, member.id, await rsaEncrypt(orgKey.key, fromBase64(publicKey)));
    expect(keysOf(lastJson())).toEqual(["key"]);
    expect((await apiGetMembers(id)).find((m) => m.id === member.id)!.status).toBe(2);

    // The member sees the organisation once confirmed, and can leave it.
    ctx.tokens.active = "member";
    const memberKeys = (await buildUnlockedKeys(invitee.userKey, await syncNow(), null, null)).keys;
    expect(memberKeys.orgKeys.get(id)!.key).toEqual(orgKey.key);
    await apiLeaveOrganization(id);
    expect((await syncNow()).profile.organizations).toEqual([]);

    ctx.tokens.active = "boss";
    await apiInviteMembers(id, ["stub@x.com"], 2, []);
    const stub = (await apiGetMembers(id)).find((m) => m.email === "stub@x.com")!;
    expect(stub.status).toBe(0);
    await apiRemoveMember(id, stub.id);
    expect((await apiGetMembers(id)).map((m) => m.email)).toEqual(["boss@x.com"]);
    await expect(apiDeleteOrganization(id, "wrong proof")).rejects.toMatchObject({ status: 400 });
    expect(lastJson()).toEqual({ masterPasswordHash: "wrong proof" });
  });

  it.each([
    ["members", () => apiGetMembers("o1")],
    ["collections", () => apiGetCollections("o1")],
  ])("a %s reply without data is an empty list", async (_, call) => {
    ctx.tokens.signIn("active", { accessToken: "x", refreshToken: "r" });
    ctx.intercept = (url) => (url.endsWith("/connect/token") ? reply(200, { access_token: "a" }) : reply(200, {}));
    expect(await call()).toEqual([]);
  });

  it("reads a Manager reported as 4 as a Manager", async () => {
    ctx.tokens.signIn("active", { accessToken: "x", refreshToken: "r" });
    ctx.intercept = (url) =>
      url.endsWith("/connect/token")
        ? reply(200, { access_token: "a" })
        : reply(200, {
            data: [
              { id: "m1", email: "a@x.com", type: 4, status: 2 },
              { id: "m2", email: "b@x.com", type: 3, status: 1 },
            ],
          });
    expect((await apiGetMembers("o1")).map((m) => m.type)).toEqual([3, 3]);
  });

  it.each([
    ["a failed details request", () => reply(500, { message: "Collection not found" }), "Collection not found"],
    ["details without assignments", () => reply(200, { externalId: null }), UNREADABLE_COLLECTION_ACCESS_MESSAGE],
  ])("refuses to rename a collection after %s, sending no assignments", async (_, details, message) => {
    ctx.tokens.signIn("active", { accessToken: "x", refreshToken: "r" });
    ctx.intercept = (url, request) =>
      url.endsWith("/connect/token") ? reply(200, { access_token: "a" }) : request.method === "GET" ? details() : reply(200, null);
    await expect(apiUpdateCollection("o1", "c1", "2.new|iv|mac")).rejects.toThrow(message);
    expect(ctx.sent.some((request) => request.method === "PUT")).toBe(false);
  });

  it("keeps a collection's assignments through a rename", async () => {
    ctx.tokens.signIn("active", { accessToken: "x", refreshToken: "r" });
    const users = [{ id: "u1", readOnly: true, hidePasswords: false, manage: false }];
    ctx.intercept = (url, request) =>
      url.endsWith("/connect/token")
        ? reply(200, { access_token: "a" })
        : request.method === "GET"
          ? reply(200, { externalId: "ext", groups: ["g"], users })
          : reply(200, { id: "c1", organizationId: "o1", name: "2.new|iv|mac", object: "collectionDetails" });
    await apiUpdateCollection("o1", "c1", "2.new|iv|mac");
    expect(lastJson()).toEqual({ name: "2.new|iv|mac", externalId: "ext", groups: ["g"], users });
  });
});
