import { describe, expect, it } from "vitest";
import { CipherKind, deriveKeyFromSecret, encryptCipher, encryptText, type ServerCipher, stretchKey, SymmetricKey } from "../vault_crypto";
import type { ImportBody } from "../server_api";
import { encryptNewItems } from "../vault_sync";
import { exportAccountEncryptedJson, exportPasswordProtectedJson, exportPlainJson } from "./exportDocuments";
import { toExportItem } from "./exportItem";
import { importItemToCipher } from "./importItemToCipher";
import { FilePasswordRequiredError, fileKdfConfig, parseImportFile } from "./parseImportFile";
import type { ImportParseResult } from "./importResult";
import { runImport } from "./runImport";
import { FOLDERS, fixtureItems } from "./test/fixtureVault";

const userKey = SymmetricKey.generate();
const keys = { userKey };

/** What an item is apart from where it lived: the form a round trip must keep. */
function content(result: ImportParseResult) {
  return result.ciphers.map((cipher, index) => {
    const relation = result.folderRelationships.find(([item]) => item === index);
    const { id, revisionDate, creationDate, deletedDate, folderId, organizationId, collectionIds, ...rest } = toExportItem(cipher);
    void [id, revisionDate, creationDate, deletedDate, folderId, organizationId, collectionIds];
    return { ...rest, folder: relation ? result.folders[relation[1]] : null };
  });
}

function expectedContent() {
  const folderName = new Map(FOLDERS.map((folder) => [folder.id, folder.name]));
  const items = fixtureItems().filter((item) => !item.organizationId && !item.deletedDate);
  return content({
    ciphers: items,
    folders: items.map((item) => folderName.get(item.folderId ?? "") ?? ""),
    folderRelationships: items.flatMap((item, index) => (item.folderId ? [[index, index] as [number, number]] : [])),
  });
}

async function protectedFile(kdf: Record<string, unknown>, password: string, document: string): Promise<string> {
  const salt = "c2FsdHNhbHRzYWx0c2FsdA==";
  const fileKey = await stretchKey(await deriveKeyFromSecret(password, salt, kdf as never));
  return JSON.stringify({
    encrypted: true,
    passwordProtected: true,
    salt,
    ...kdf,
    kdfType: kdf.kdf,
    encKeyValidation_DO_NOT_EDIT: await encryptText("validation", fileKey),
    data: await encryptText(document, fileKey),
  });
}

describe("Bitwarden / Vaultwarden (json)", () => {
  it("reads its own plain export back to the same items, as new ones", async () => {
    const result = await parseImportFile("bitwardenjson", exportPlainJson(fixtureItems(), FOLDERS), keys);
    expect(content(result)).toEqual(expectedContent());
    // The unused folder is not created.
    expect(result.folders).toEqual(["Personal", 'Work, "old"']);
    for (const cipher of result.ciphers) {
      expect(cipher).toMatchObject({
        id: "",
        organizationId: null,
        folderId: null,
        key: null,
        revisionDate: "",
        creationDate: "",
        collectionIds: [],
      });
    }
    expect(result.ciphers[1].login).toMatchObject({ hasPasskey: false, passkeys: null });
  });

  it("reads its own password-protected export with the password only", async () => {
    const file = await exportPasswordProtectedJson(exportPlainJson(fixtureItems(), FOLDERS), "file pw");
    await expect(parseImportFile("bitwardenjson", file, keys)).rejects.toBeInstanceOf(FilePasswordRequiredError);
    await expect(parseImportFile("bitwardenjson", file, { userKey, password: "" })).rejects.toThrow(
      "This file is password protected. Please enter the file password.",
    );
    await expect(parseImportFile("bitwardenjson", file, { userKey, password: "wrong" })).rejects.toThrow("Invalid file password.");
    expect(content(await parseImportFile("bitwardenjson", file, { userKey, password: "file pw" }))).toEqual(expectedContent());
  }, 30_000);

  it("reads a password-protected file written with Argon2id settings", async () => {
    const kdf = { kdf: 1, kdfIterations: 2, kdfMemory: 16, kdfParallelism: 2 };
    const file = await protectedFile(kdf, "argon pw", exportPlainJson(fixtureItems(), FOLDERS));
    expect(content(await parseImportFile("bitwardenjson", file, { userKey, password: "argon pw" }))).toEqual(expectedContent());
  });

  it("reads an account-restricted export of this account, and refuses one of another account", async () => {
    const ciphers: ServerCipher[] = [];
    for (const item of fixtureItems()) {
      if (item.organizationId) continue;
      ciphers.push({
        id: item.id,
        ...(await encryptCipher({ ...item, login: item.login && { ...item.login, passkeys: null } }, { userKey, orgKeys: new Map() })),
        folderId: item.folderId,
        deletedDate: item.deletedDate,
      } as ServerCipher);
    }
    const folders = await Promise.all(
      FOLDERS.map(async (folder) => ({ id: folder.id, name: await encryptText(folder.name, userKey), revisionDate: "" })),
    );
    const file = await exportAccountEncryptedJson(ciphers, folders, userKey);
    expect(content(await parseImportFile("bitwardenjson", file, keys))).toEqual(expectedContent());
    await expect(parseImportFile("bitwardenjson", file, { userKey: SymmetricKey.generate() })).rejects.toThrow(
      "This export was encrypted by a different account and cannot be imported here.",
    );
  });

  it("refuses an account-restricted file with parts this account cannot read, saying how many", async () => {
    const otherKey = SymmetricKey.generate();
    const good = { id: "a", ...(await encryptCipher({ ...fixtureItems()[7] }, { userKey, orgKeys: new Map() })) };
    const bad = { id: "b", ...(await encryptCipher({ ...fixtureItems()[7] }, { userKey: otherKey, orgKeys: new Map() })) };
    const file = (items: unknown[], folders: unknown[]) =>
      encryptText("v", userKey).then((validation) =>
        JSON.stringify({ encrypted: true, encKeyValidation_DO_NOT_EDIT: validation, folders, items }),
      );
    const badFolder = { id: "f", name: await encryptText("Work", otherKey) };
    await expect(parseImportFile("bitwardenjson", await file([good, bad, bad], []), keys)).rejects.toThrow(
      "2 item(s) in this file could not be decrypted, so nothing was imported.",
    );
    await expect(parseImportFile("bitwardenjson", await file([good, bad], [badFolder]), keys)).rejects.toThrow(
      "1 item(s) and 1 folder(s) in this file could not be decrypted, so nothing was imported.",
    );
    expect((await parseImportFile("bitwardenjson", await file([good], []), keys)).ciphers).toHaveLength(1);
  });

  it("fails on malformed JSON with the parser's message", async () => {
    await expect(parseImportFile("bitwardenjson", "{ items: [", keys)).rejects.toThrow(SyntaxError);
  });
});

describe("entries of a JSON file this import cannot read whole", () => {
  const parse = (document: unknown) => parseImportFile("bitwardenjson", JSON.stringify(document), keys);
  const one = (item: unknown) => ({ folders: [], items: [{ type: 2, name: "first" }, item] });

  it("reads numbers written as text as those numbers", async () => {
    const { ciphers } = await parse(
      one({
        type: "1",
        name: "Mail",
        reprompt: "1",
        fields: [{ name: "pin", value: "1234", type: "1", linkedId: null }],
        login: { username: "ann", password: "pw", uris: [{ uri: "https://mail.example", match: "3" }] },
      }),
    );
    expect(ciphers[1]).toMatchObject({ type: CipherKind.Login, name: "Mail", reprompt: 1 });
    expect(ciphers[1].login).toMatchObject({ username: "ann", password: "pw", uris: [{ uri: "https://mail.example", match: 3 }] });
    expect(ciphers[1].fields).toEqual([{ name: "pin", value: "1234", type: 1, linkedId: null }]);
    expect((await parse(one({ type: " 3 ", card: { number: "4111" } }))).ciphers[1].card).toMatchObject({ number: "4111" });
  });

  it("reads a login of an account-restricted file whose type is written as text", async () => {
    const item = fixtureItems().find((entry) => entry.type === CipherKind.Login && !entry.organizationId)!;
    const encrypted = await encryptCipher({ ...item, login: { ...item.login!, passkeys: null } }, { userKey, orgKeys: new Map() });
    const file = JSON.stringify({
      encrypted: true,
      encKeyValidation_DO_NOT_EDIT: await encryptText("v", userKey),
      folders: [],
      items: [{ id: "a", ...encrypted, type: "1" }],
    });
    const { ciphers } = await parseImportFile("bitwardenjson", file, keys);
    expect(ciphers[0].login).toMatchObject({ username: item.login!.username, password: item.login!.password });
  });

  it.each([
    ["a top level that is a list", [], "This file is not a Bitwarden / Vaultwarden JSON export, so nothing was imported."],
    ["items that are no list", { items: { 0: { type: 1 } } }, "The file's items are not a list, so nothing was imported."],
    ["an item that is text", one("oops"), "Item 2 in this file is not an object, so nothing was imported."],
    ["an item that is null", one(null), "Item 2 in this file is not an object, so nothing was imported."],
    ["a folder that is text", { folders: ["Work"], items: [] }, "Folder 1 in this file is not an object, so nothing was imported."],
    ["a folder without a name", { folders: [{ id: "f" }], items: [] }, "Folder 1 in this file has no name, so nothing was imported."],
    [
      "an unknown type",
      one({ type: "x", name: "Mail" }),
      'Item 2 ("Mail") in this file has the unknown type "x", so nothing was imported.',
    ],
    ["a long name, shortened", one({ type: 0, name: "n".repeat(41) }), `Item 2 ("${"n".repeat(40)}…") in this file has the unknown type 0`],
    ["a type out of range", one({ type: 9 }), "Item 2 in this file has the unknown type 9, so nothing was imported."],
    ["no type", one({ name: "Mail" }), 'Item 2 ("Mail") in this file has the unknown type null, so nothing was imported.'],
    ["login details that are text", one({ type: 1, login: "ann" }), "Item 2 in this file has login details that are not an object"],
    ["fields that are no list", one({ type: 2, fields: { name: "a" } }), "Item 2 in this file has custom fields that are not a list"],
    ["a field that is text", one({ type: 2, fields: ["a"] }), "has one of its custom fields that is not an object"],
    ["a field of an unknown type", one({ type: 2, fields: [{ name: "a", type: "big" }] }), "has a custom field of an unknown type"],
    ["a history entry that is text", one({ type: 2, passwordHistory: ["old"] }), "has one of its password history entries that is"],
    ["a URI that is text", one({ type: 1, login: { uris: ["https://x.example"] } }), "has one of its URIs that is not an object"],
    ["a URI of an unknown match", one({ type: 1, login: { uris: [{ uri: "x", match: 9 }] } }), "has a URI of an unknown match detection"],
  ])("refuses %s, naming the entry", async (_case, document, message) => {
    await expect(parse(document)).rejects.toThrow(message);
  });

  it("refuses an account-restricted file with an entry that is not an item before decrypting anything", async () => {
    const file = JSON.stringify({ encrypted: true, encKeyValidation_DO_NOT_EDIT: "x", folders: [], items: [{ type: 2 }, 7] });
    await expect(parseImportFile("bitwardenjson", file, keys)).rejects.toThrow("Item 2 in this file is not an object");
  });
});

describe("key-derivation settings of a password-protected file", () => {
  const base = { salt: "c2FsdA==" };
  it.each([
    [{ kdfType: 2, kdfIterations: 600000 }, "key-derivation type is not supported"],
    [{ kdfType: "0", kdfIterations: 600000 }, "key-derivation type is not supported"],
    [{ kdfType: 0, kdfIterations: 99999 }, "PBKDF2 iterations must be a whole number from 100,000 to 2,000,000."],
    [{ kdfType: 0, kdfIterations: 2000001 }, "PBKDF2 iterations"],
    [{ kdfType: 0, kdfIterations: 600000.5 }, "PBKDF2 iterations"],
    [{ kdfType: 0 }, "PBKDF2 iterations"],
    [{ kdfType: 1, kdfIterations: 0 }, "Argon2id iterations must be a whole number from 1 to 10."],
    [{ kdfType: 1, kdfIterations: 11 }, "Argon2id iterations"],
    [{ kdfType: 1, kdfIterations: 3, kdfMemory: 14 }, "Argon2id memory must be a whole number from 15 to 1024 MiB."],
    [{ kdfType: 1, kdfIterations: 3, kdfMemory: 1025 }, "Argon2id memory"],
    [{ kdfType: 1, kdfIterations: 3, kdfMemory: "64" }, "Argon2id memory"],
    [{ kdfType: 1, kdfIterations: 3, kdfParallelism: 0 }, "Argon2id parallelism must be a whole number from 1 to 16."],
    [{ kdfType: 1, kdfIterations: 3, kdfParallelism: 17 }, "Argon2id parallelism"],
    [{ kdfType: 0, kdfIterations: 600000, salt: 12 }, "salt is missing or is not text"],
  ])("refuses %j", (settings, message) => {
    expect(() => fileKdfConfig({ ...base, ...settings })).toThrow(message);
  });

  it.each([
    [
      { kdfType: 0, kdfIterations: 100000 },
      { kdf: 0, kdfIterations: 100000 },
    ],
    [
      { kdfType: 0, kdfIterations: 2000000, kdfMemory: 99999 },
      { kdf: 0, kdfIterations: 2000000 },
    ],
    [
      { kdfType: 1, kdfIterations: 10, kdfMemory: 1024, kdfParallelism: 16 },
      { kdf: 1, kdfIterations: 10, kdfMemory: 1024, kdfParallelism: 16 },
    ],
    [
      { kdfType: 1, kdfIterations: 1, kdfMemory: null },
      { kdf: 1, kdfIterations: 1, kdfMemory: null, kdfParallelism: null },
    ],
  ])("takes %j", (settings, config) => {
    expect(fileKdfConfig({ ...base, ...settings })).toEqual(config);
  });

  it("refuses out-of-range settings before deriving anything", async () => {
    const file = JSON.stringify({
      encrypted: true,
      passwordProtected: true,
      salt: "s",
      kdfType: 1,
      kdfIterations: 3,
      kdfMemory: 1_000_000,
      data: "x",
    });
    const started = Date.now();
    await expect(parseImportFile("bitwardenjson", file, { userKey, password: "pw" })).rejects.toThrow("Argon2id memory");
    expect(Date.now() - started).toBeLessThan(1000);
  });
});

describe("importItemToCipher", () => {
  it("takes the content and none of where the item lived", () => {
    const cipher = importItemToCipher({
      id: "old",
      organizationId: "org",
      folderId: "f",
      collectionIds: ["c"],
      deletedDate: "2025-01-01T00:00:00Z",
      type: 1,
      name: null,
      favorite: 1,
      reprompt: 1,
      key: "2.k|k|k",
      attachments: [{ id: "a" }],
      passwordHistory: [
        { password: "", lastUsedDate: "d" },
        { password: "old", lastUsedDate: "d2" },
      ],
      fields: [{ name: null, value: null }],
      login: { username: null, uris: [{ uri: "" }, { uri: "https://x.example", match: 3 }], fido2Credentials: [{ id: 1 }] },
    });
    expect(cipher).toMatchObject({
      id: "",
      organizationId: null,
      folderId: null,
      collectionIds: [],
      deletedDate: null,
      key: null,
      attachments: [],
    });
    expect(cipher).toMatchObject({ name: "--", favorite: true, reprompt: 1, passwordHistory: [{ password: "old", lastUsedDate: "d2" }] });
    expect(cipher.fields).toEqual([{ name: "", value: "", type: 0, linkedId: null }]);
    expect(cipher.login).toEqual({
      username: "",
      password: "",
      totp: "",
      passwordRevisionDate: null,
      uris: [{ uri: "https://x.example", match: 3 }],
      hasPasskey: false,
      passkeys: null,
    });
  });

  it("keeps an empty name, overlays cards and identities, and gives an unknown kind no details", () => {
    expect(importItemToCipher({ type: 2, name: "" }).name).toBe("");
    const card = importItemToCipher({ type: 3, card: { number: "4111", brand: null, extra: "kept" } }).card as unknown as Record<
      string,
      string
    >;
    expect(card).toEqual({ cardholderName: "", brand: "", number: "4111", expMonth: "", expYear: "", code: "", extra: "kept" });
    const identity = importItemToCipher({ type: 4, identity: { firstName: "Ann", nickname: "A" } }).identity as unknown as Record<
      string,
      string
    >;
    expect(Object.keys(identity)).toHaveLength(19);
    expect(identity).toMatchObject({ firstName: "Ann", nickname: "A", lastName: "" });
    expect(importItemToCipher({ type: 1 }).login).toMatchObject({ uris: [] });
    const odd = importItemToCipher({ type: 9, name: "x" });
    expect([odd.login, odd.card, odd.identity, odd.secureNote, odd.sshKey]).toEqual([null, null, null, null, null]);
  });

  it("merges two folders of one name and files each item by its folder id", async () => {
    const document = {
      folders: [
        { id: "1", name: "Same" },
        { id: "2", name: "Same" },
        { id: "3", name: "Unused" },
      ],
      items: [
        { type: 2, name: "a", folderId: "2" },
        { type: 2, name: "b", folderId: "missing" },
        { type: 2, name: "c", folderId: "1" },
      ],
    };
    const result = await parseImportFile("bitwardenjson", JSON.stringify(document), keys);
    expect(result.folders).toEqual(["Same"]);
    expect(result.folderRelationships).toEqual([
      [0, 0],
      [2, 0],
    ]);
  });
});

describe("the import request", () => {
  it("encrypts every item without a folder and every folder name under the user key", async () => {
    const result = await parseImportFile("bitwardencsv", "folder,type,name,login_username\nWork,login,A,ann\n,note,B,", keys);
    const sent: ImportBody[] = [];
    const run = {
      encrypt: encryptNewItems,
      createFolder: async () => "unused",
      send: async (body: ImportBody) => void sent.push(body),
      countArrived: async () => null,
    };
    await runImport(result, userKey, { run });
    expect(sent).toHaveLength(1);
    const [body] = sent;
    expect(Object.keys(body)).toEqual(["ciphers", "folders", "folderRelationships"]);
    expect(body.ciphers.map((c) => [c.type, c.folderId, c.organizationId, c.key, c.lastKnownRevisionDate])).toEqual([
      [CipherKind.Login, null, null, null, null],
      [CipherKind.SecureNote, null, null, null, null],
    ]);
    expect(body.folders).toHaveLength(1);
    const { decryptText } = await import("../vault_crypto");
    expect(await decryptText(body.folders[0].name, userKey)).toBe("Work");
    expect(await decryptText(body.ciphers[0].login!.username!, userKey)).toBe("ann");
    expect(body.folderRelationships).toEqual([{ key: 0, value: 0 }]);
  });
});
