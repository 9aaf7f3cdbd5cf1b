import { pbkdf2Sync, randomBytes } from "node:crypto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toHex } from "../bytes";
import {
  decryptCollection,
  decryptFolder,
  decryptSend,
  DECRYPTION_FAILED_NAME,
  emptyVault,
  encryptSend,
  type SendDraft,
  sendShareLink,
  type ServerSend,
  sortByName,
  SymmetricKey,
  UNDECRYPTABLE_SEND_MESSAGE,
  type UnlockedKeys,
} from "./index";
import { deriveSendKey, SEND_WITHOUT_ACCESS_ID_MESSAGE, SEND_WITHOUT_KEY_MESSAGE, sendAccessId } from "./sends";
import { nativeDecrypt, nativeEncrypt } from "./test/nativeCipher";

const userKeyBytes = new Uint8Array(randomBytes(64));
const userKey = new SymmetricKey(userKeyBytes);
const orgKeyBytes = new Uint8Array(randomBytes(64));
const keys: UnlockedKeys = { userKey, orgKeys: new Map([["org-1", new SymmetricKey(orgKeyBytes)]]) };

// HKDF-SHA256 of 16 zero bytes, salt "bitwarden-send", info "send", 64 bytes (`openssl kdf ... HKDF`).
const ZERO_MATERIAL_SEND_KEY =
  "509c728f62caff84094637225790a889a9086f83dca9e070cbece693184425eb2c8dc02d6ffabb6cf449e6bed739f7bb5941a4c33005a352008d34a05842d2f1";

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("folders and collections", () => {
  it("decrypts a folder name under the user key and marks a bad one", async () => {
    expect(await decryptFolder({ id: "f", name: nativeEncrypt(userKeyBytes, "Work"), revisionDate: "r" }, userKey)).toEqual({
      id: "f",
      name: "Work",
      revisionDate: "r",
    });
    expect((await decryptFolder({ id: "f", name: nativeEncrypt(orgKeyBytes, "Work"), revisionDate: "r" }, userKey)).name).toBe(
      DECRYPTION_FAILED_NAME,
    );
    expect(warn).not.toHaveBeenCalled();
  });

  it("decrypts a collection under its organisation's key; manage defaults to false", async () => {
    const server = { id: "c", organizationId: "org-1", name: nativeEncrypt(orgKeyBytes, "Team"), readOnly: true, hidePasswords: false };
    expect(await decryptCollection(server, keys)).toEqual({ ...server, name: "Team", manage: false });
  });

  it("marks a collection of an organisation without key but fills the rest", async () => {
    const server = {
      id: "c",
      organizationId: "org-2",
      name: nativeEncrypt(orgKeyBytes, "Team"),
      readOnly: false,
      hidePasswords: true,
      manage: true,
    };
    expect(await decryptCollection(server, keys)).toEqual({ ...server, name: DECRYPTION_FAILED_NAME });
  });
});

describe("Send keys, hashes and links", () => {
  it("derives the Send key with HKDF from the key material", async () => {
    const key = await deriveSendKey(new Uint8Array(16));
    expect(toHex(key.key)).toBe(ZERO_MATERIAL_SEND_KEY);
    expect(key.encType).toBe(2);
  });

  it("links to the access id and the material in base64url", () => {
    const send = { accessId: "acc-1", keyMaterial: Buffer.alloc(16).toString("base64") };
    expect(sendShareLink("https://vault.example", send as never)).toBe(`https://vault.example/#/send/acc-1/${"A".repeat(22)}`);
    const material = Buffer.from([0xfb, 0xff, ...new Array(14).fill(0)]);
    expect(sendShareLink("https://v", { accessId: "a", keyMaterial: material.toString("base64") } as never)).toBe(
      "https://v/#/send/a/-_8AAAAAAAAAAAAAAAAAAA",
    );
  });
});

// A Send's id and the access id the server makes of its 16 bytes.
const SEND_ID = "0f0f0f0f-0000-4000-8000-0000000000a1";
const ACCESS_ID = Buffer.from(SEND_ID.replace(/-/g, ""), "hex").toString("base64url");

describe("Sends", () => {
  const material = new Uint8Array(randomBytes(16));
  let sendKeyBytes: Uint8Array;
  beforeEach(async () => {
    sendKeyBytes = (await deriveSendKey(material)).key;
  });

  const serverSend = (overrides: Partial<ServerSend> = {}): ServerSend => ({
    id: SEND_ID,
    accessId: ACCESS_ID,
    type: 0,
    name: nativeEncrypt(sendKeyBytes, "Wifi"),
    notes: null,
    key: nativeEncrypt(userKeyBytes, material),
    text: { text: nativeEncrypt(sendKeyBytes, "the password"), hidden: true },
    file: null,
    maxAccessCount: 3,
    accessCount: 1,
    password: "hash",
    disabled: false,
    hideEmail: false,
    revisionDate: "r",
    expirationDate: null,
    deletionDate: "d",
    ...overrides,
  });

  const draft = (overrides: Partial<SendDraft> = {}): SendDraft => ({
    type: 0,
    name: "Wifi",
    notes: "",
    text: "the password",
    hidden: true,
    fileName: "",
    password: "",
    maxAccessCount: null,
    expirationDate: null,
    deletionDate: "2030-01-01T00:00:00.000Z",
    disabled: false,
    hideEmail: false,
    ...overrides,
  });

  it("decrypts a text Send", async () => {
    const send = await decryptSend(serverSend(), userKey);
    expect(send).toEqual({
      id: SEND_ID,
      accessId: ACCESS_ID,
      type: 0,
      name: "Wifi",
      notes: "",
      keyMaterial: Buffer.from(material).toString("base64"),
      text: { text: "the password", hidden: true },
      file: null,
      maxAccessCount: 3,
      accessCount: 1,
      hasPassword: true,
      disabled: false,
      hideEmail: false,
      revisionDate: "r",
      expirationDate: null,
      deletionDate: "d",
    });
  });

  it("decrypts a file Send's file name and keeps the rest of its file", async () => {
    const file = { id: "file-1", fileName: nativeEncrypt(sendKeyBytes, "report.pdf"), size: "10", sizeName: "10 B" };
    const send = await decryptSend(serverSend({ type: 1, text: null, file, password: "" }), userKey);
    expect(send.file).toEqual({ ...file, fileName: "report.pdf" });
    expect(send.text).toBeNull();
    expect(send.hasPassword).toBe(false);
  });

  it("marks and flags a Send that fails, keeping what was decrypted before", async () => {
    const send = await decryptSend(serverSend({ notes: nativeEncrypt(userKeyBytes, "wrong key") }), userKey);
    expect(send).toMatchObject({
      name: DECRYPTION_FAILED_NAME,
      keyMaterial: Buffer.from(material).toString("base64"),
      decryptionFailed: true,
    });
    expect(warn).toHaveBeenCalledWith("Failed to decrypt send", SEND_ID, expect.any(Error));
  });

  // What the server could put in a Send to make its link carry another secret or name another Send.
  const planted = new TextEncoder().encode("Q7#mZp2!vL9xR4tw");
  it.each([
    ["a key swapped for a password under the user key", () => ({ key: nativeEncrypt(userKeyBytes, planted) }), SEND_WITHOUT_KEY_MESSAGE],
    ["a key of 32 bytes", () => ({ key: nativeEncrypt(userKeyBytes, randomBytes(32)) }), SEND_WITHOUT_KEY_MESSAGE],
    ["no name for the key to open", () => ({ name: null }), SEND_WITHOUT_KEY_MESSAGE],
    ["a name the key does not open", () => ({ name: nativeEncrypt(userKeyBytes, "Wifi") }), SEND_WITHOUT_KEY_MESSAGE],
    [
      "the access id of another Send",
      () => ({ accessId: sendAccessId("0f0f0f0f-0000-4000-8000-0000000000a2")! }),
      SEND_WITHOUT_ACCESS_ID_MESSAGE,
    ],
    ["an access id with a path in it", () => ({ accessId: `${ACCESS_ID}/../x` }), SEND_WITHOUT_ACCESS_ID_MESSAGE],
    ["an id that is no UUID", () => ({ id: "send-1", accessId: "send-1" }), SEND_WITHOUT_ACCESS_ID_MESSAGE],
  ] as const)("has no link with %s", async (_case, overrides, message) => {
    const send = await decryptSend(serverSend(overrides()), userKey);
    expect(() => sendShareLink("https://v", send)).toThrow(message);
    expect(send.keyMaterial).not.toBe(Buffer.from(planted).toString("base64"));
    // Only a key that opens the name makes a readable Send.
    expect(send.decryptionFailed === true).toBe(message === SEND_WITHOUT_KEY_MESSAGE);
  });

  it("links with the material made here, whatever the answer's key", async () => {
    const send = await decryptSend(serverSend({ key: nativeEncrypt(userKeyBytes, planted) }), userKey, material);
    expect(send).toMatchObject({ name: "Wifi", text: { text: "the password", hidden: true } });
    expect(sendShareLink("https://v", send)).toBe(`https://v/#/send/${ACCESS_ID}/${Buffer.from(material).toString("base64url")}`);
  });

  it("makes the access id of a Send's id as the server does", () => {
    expect(sendAccessId("00112233-4455-6677-8899-AABBCCDDEEFF")).toBe("ABEiM0RVZneImaq7zN3u_w");
    expect(sendAccessId("00112233445566778899aabbccddeeff")).toBeNull();
  });

  it("refuses to save a Send that failed to decrypt", async () => {
    await expect(encryptSend(draft({ decryptionFailed: true }), userKey)).rejects.toThrow(UNDECRYPTABLE_SEND_MESSAGE);
  });

  it("builds the body in order and round-trips a new text Send", async () => {
    const parts = await encryptSend(draft({ notes: "n" }), userKey);
    expect(Object.keys(parts.body)).toEqual([
      "type",
      "name",
      "notes",
      "key",
      "maxAccessCount",
      "expirationDate",
      "deletionDate",
      "disabled",
      "hideEmail",
      "password",
      "text",
      "file",
    ]);
    expect(parts.material).toHaveLength(16);
    expect(new Uint8Array(nativeDecrypt(userKeyBytes, parts.body.key))).toEqual(parts.material);
    const stored: ServerSend = {
      ...serverSend(),
      ...parts.body,
      password: null,
      text: { text: parts.body.text!.text, hidden: true },
      file: null,
    };
    const send = await decryptSend(stored, userKey);
    expect(send).toMatchObject({ name: "Wifi", notes: "n", text: { text: "the password", hidden: true } });
    expect(parts.body.file).toBeNull();
    expect(parts.body.password).toBeNull();
  });

  it("keeps the material of an edited Send: new key texts, the same link", async () => {
    const existing = await decryptSend(serverSend(), userKey);
    const first = await encryptSend(draft({ keyMaterial: existing.keyMaterial }), userKey);
    const second = await encryptSend(draft({ keyMaterial: existing.keyMaterial }), userKey);
    expect(first.body.key).not.toBe(second.body.key);
    expect(new Uint8Array(nativeDecrypt(userKeyBytes, second.body.key))).toEqual(material);
    expect(second.key.key).toEqual(sendKeyBytes);
  });

  it("hashes the password with the material as salt", async () => {
    const a = await encryptSend(draft({ password: "hunter2", keyMaterial: Buffer.alloc(16).toString("base64") }), userKey);
    expect(a.body.password).toBe("/6d2+sTU0/FJDbt/Ng5KxwBb1rn8lZw7cgrN9x3fcmA=");
    const b = await encryptSend(draft({ password: "hunter2" }), userKey);
    expect(b.body.password).toBe(pbkdf2Sync("hunter2", b.material, 100000, 32, "sha256").toString("base64"));
    expect(b.body.password).not.toBe(a.body.password);
  });

  it.each([
    ["a file Send without a file name", { type: 1, fileName: "" }, null, null],
    ["a file Send with a file name", { type: 1, fileName: "a.txt" }, null, "a.txt"],
    ["a text Send", { type: 0, fileName: "ignored.txt" }, "the password", null],
  ] as const)("%s", async (_case, overrides, text, fileName) => {
    const { body } = await encryptSend(draft(overrides), userKey);
    const sendKey = (await deriveSendKey(new Uint8Array(nativeDecrypt(userKeyBytes, body.key)))).key;
    expect(body.text && nativeDecrypt(sendKey, body.text.text!).toString()).toBe(text);
    expect(body.file && nativeDecrypt(sendKey, body.file.fileName).toString()).toBe(fileName);
  });
});

describe("DecryptedVault", () => {
  it("starts with five empty lists", () => {
    expect(emptyVault()).toEqual({ ciphers: [], folders: [], collections: [], organizations: [], sends: [] });
  });

  it("sorts by name locale-aware, not by code unit, without changing its argument", () => {
    const list = [{ name: "Banana" }, { name: "apple" }, { name: "Éclair" }, { name: "cherry" }];
    expect(sortByName(list).map((x) => x.name)).toEqual(["apple", "Banana", "cherry", "Éclair"]);
    expect(list[0].name).toBe("Banana");
  });
});
