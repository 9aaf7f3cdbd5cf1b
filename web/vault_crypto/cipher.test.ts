import { createHash, randomBytes } from "node:crypto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  blankCard,
  type CipherBody,
  CipherKind,
  decryptCipher,
  type DecryptedCipher,
  decryptText,
  DECRYPTION_FAILED_NAME,
  encryptCipher,
  FieldKind,
  newCipher,
  type ServerCipher,
  SymmetricKey,
  type UnlockedKeys,
  overNewerVersion,
  updatePasswordHistory,
} from "./index";
import { blankLogin } from "./decryptedCipher";
import { UNDECRYPTABLE_ITEM_MESSAGE, UNREADABLE_PASSKEY_MESSAGE } from "./encryptCipher";
import { nativeDecrypt, nativeEncrypt } from "./test/nativeCipher";

const userKeyBytes = new Uint8Array(randomBytes(64));
const orgKeyBytes = new Uint8Array(randomBytes(64));
const itemKeyBytes = new Uint8Array(randomBytes(64));
const attachmentKeyBytes = new Uint8Array(randomBytes(64));
const keys: UnlockedKeys = {
  userKey: new SymmetricKey(userKeyBytes),
  orgKeys: new Map([["org-1", new SymmetricKey(orgKeyBytes)]]),
};
const enc = (text: string, key = userKeyBytes) => nativeEncrypt(key, text);
/** The checksum another client writes beside an address: SHA-256 of its bytes, as base64 text, encrypted. */
const checksum = (uri: string | Uint8Array, key = userKeyBytes) => enc(createHash("sha256").update(uri).digest("base64"), key);

function serverLogin(overrides: Partial<ServerCipher> = {}): ServerCipher {
  return {
    id: "login-1",
    organizationId: null,
    folderId: "folder-1",
    type: CipherKind.Login,
    favorite: true,
    edit: true,
    viewPassword: true,
    organizationUseTotp: false,
    reprompt: 1,
    key: null,
    name: enc("Mail"),
    notes: enc("my notes"),
    login: {
      username: enc("alice"),
      password: enc("hunter2"),
      totp: enc("otpauth://totp/x?secret=ABC"),
      passwordRevisionDate: "2024-01-02T03:04:05.000Z",
      uris: [
        { uri: enc("https://mail.example.com"), uriChecksum: checksum("https://mail.example.com"), match: null },
        { uri: null, match: 3 },
        { uri: enc("https://alt.example.com"), uriChecksum: checksum("https://alt.example.com"), match: 1 },
      ],
      fido2Credentials: [],
    },
    card: null,
    identity: null,
    secureNote: null,
    sshKey: null,
    fields: [
      { name: enc("PIN"), value: enc("1234"), type: FieldKind.Hidden, linkedId: null },
      { name: enc("user"), value: null, type: FieldKind.Linked, linkedId: 100 },
    ],
    passwordHistory: [{ password: enc("old-password"), lastUsedDate: "2023-01-01T00:00:00.000Z" }],
    attachments: [],
    collectionIds: [],
    creationDate: "2023-01-01T00:00:00.000Z",
    revisionDate: "2024-01-02T03:04:05.000Z",
    deletedDate: null,
    ...overrides,
  };
}

const kindFixtures: [string, ServerCipher][] = [
  ["login", serverLogin()],
  [
    "secure note",
    {
      ...serverLogin({ login: null, fields: null, passwordHistory: null }),
      id: "note-1",
      type: CipherKind.SecureNote,
      secureNote: { type: 0 },
    },
  ],
  [
    "card",
    {
      ...serverLogin({ login: null }),
      id: "card-1",
      type: CipherKind.Card,
      card: {
        cardholderName: enc("A Smith"),
        brand: enc("Visa"),
        number: enc("4111111111111111"),
        expMonth: enc("4"),
        expYear: enc("2031"),
        code: enc("123"),
      },
    },
  ],
  [
    "identity",
    {
      ...serverLogin({ login: null }),
      id: "identity-1",
      type: CipherKind.Identity,
      identity: { title: enc("Dr"), firstName: enc("Ann"), lastName: enc("Lee"), email: null, ssn: enc("000-00-0000") },
    },
  ],
  [
    "SSH key",
    {
      ...serverLogin({ login: null }),
      id: "ssh-1",
      type: CipherKind.SshKey,
      sshKey: {
        privateKey: enc("-----BEGIN OPENSSH PRIVATE KEY-----"),
        publicKey: enc("ssh-ed25519 AAAA"),
        keyFingerprint: enc("SHA256:abc"),
      },
    },
  ],
];

/** The server's answer to a body: what it stores, as a later sync returns it. */
function storedForm(body: CipherBody, before: ServerCipher): ServerCipher {
  const { attachments2, lastKnownRevisionDate, ...rest } = body;
  const { id, edit, viewPassword, organizationUseTotp, collectionIds, deletedDate } = before;
  return {
    ...rest,
    id,
    edit,
    viewPassword,
    organizationUseTotp,
    collectionIds,
    deletedDate,
    attachments: Object.entries(attachments2 ?? {}).map(([attachmentId, a]) => ({
      id: attachmentId,
      url: `/a/${attachmentId}`,
      ...a,
      size: "10",
      sizeName: "10 Bytes",
    })),
    revisionDate: lastKnownRevisionDate ?? "",
    creationDate: "2023-01-01T00:00:00.000Z",
  } as ServerCipher;
}

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("newCipher", () => {
  it.each([
    [CipherKind.Login, "login"],
    [CipherKind.SecureNote, "secureNote"],
    [CipherKind.Card, "card"],
    [CipherKind.Identity, "identity"],
    [CipherKind.SshKey, "sshKey"],
  ] as const)("type %i fills only %s", (type, filled) => {
    const item = newCipher(type);
    for (const details of ["login", "secureNote", "card", "identity", "sshKey"] as const) {
      if (details === filled) expect(item[details]).not.toBeNull();
      else expect(item[details]).toBeNull();
    }
    expect(item).toMatchObject({
      id: "",
      folderId: null,
      organizationUseTotp: false,
      edit: true,
      viewPassword: true,
      reprompt: 0,
      key: null,
    });
    expect(item.decryptionFailed).toBeUndefined();
  });

  it("gives a login one empty URI, a note type 0, and takes a folder", () => {
    expect(newCipher(CipherKind.Login).login!.uris).toEqual([{ uri: "", match: null }]);
    expect(newCipher(CipherKind.SecureNote).secureNote).toEqual({ type: 0 });
    expect(newCipher(CipherKind.Card, "f-9").folderId).toBe("f-9");
    expect(Object.keys(newCipher(CipherKind.Identity).identity!)).toHaveLength(18);
  });

  it("never shares detail objects", () => {
    const a = newCipher(CipherKind.Login);
    a.login!.uris.push({ uri: "x", match: null });
    expect(newCipher(CipherKind.Login).login!.uris).toHaveLength(1);
    expect(blankLogin()).not.toBe(blankLogin());
    expect(blankCard()).toEqual(blankCard());
  });
});

describe("decryptCipher", () => {
  it("decrypts a login with its URIs, fields and history", async () => {
    const item = await decryptCipher(serverLogin(), keys);
    expect(item).toMatchObject({
      name: "Mail",
      notes: "my notes",
      favorite: true,
      reprompt: 1,
      folderId: "folder-1",
      login: {
        username: "alice",
        password: "hunter2",
        totp: "otpauth://totp/x?secret=ABC",
        passwordRevisionDate: "2024-01-02T03:04:05.000Z",
        uris: [
          { uri: "https://mail.example.com", match: null, verified: true },
          { uri: "https://alt.example.com", match: 1, verified: true },
        ],
        hasPasskey: false,
        passkeys: null,
      },
      fields: [
        { name: "PIN", value: "1234", type: FieldKind.Hidden, linkedId: null },
        { name: "user", value: "", type: FieldKind.Linked, linkedId: 100 },
      ],
      passwordHistory: [{ password: "old-password", lastUsedDate: "2023-01-01T00:00:00.000Z" }],
    });
    expect(item.decryptionFailed).toBeUndefined();
  });

  // An address is one only when its checksum, under the item's key, is over its own bytes.
  const address = "https://sunny.example";
  const bom = new Uint8Array([0xef, 0xbb, 0xbf, ...new TextEncoder().encode(address)]);
  it.each([
    ["its own checksum", enc(address), checksum(address), true],
    ["its checksum over bytes that do not round-trip as text", nativeEncrypt(userKeyBytes, bom), checksum(bom), true],
    ["no checksum", enc(address), null, false],
    ["the checksum of another address", enc(address), checksum("https://other.example"), false],
    ["a password moved into the address", enc("sunny.meadow42x"), checksum(address), false],
    ["its checksum under another key", enc(address), checksum(address, new Uint8Array(randomBytes(64))), false],
    ["a checksum that cannot be read", enc(address), "2.AAAA|AAAA|AAAA", false],
    ["a checksum in clear", enc(address), createHash("sha256").update(address).digest("base64"), false],
  ])("an address with %s is verified: %s", async (_case, uri, uriChecksum, verified) => {
    const server = serverLogin();
    server.login = { ...server.login!, uris: [{ uri, uriChecksum, match: null }] };
    const item = await decryptCipher(server, keys);
    expect(item.decryptionFailed).toBeUndefined();
    expect(item.login!.uris).toHaveLength(1);
    expect(item.login!.uris[0].verified === true).toBe(verified);
  });

  it("verifies the addresses this client saves, new or kept, under an item key", async () => {
    const item = { ...newCipher(CipherKind.Login), id: "i", organizationId: "org-1", key: nativeEncrypt(orgKeyBytes, itemKeyBytes) };
    item.login!.uris = [
      { uri: " https://a.example ", match: null },
      { uri: "b.example", match: 2 },
    ];
    const stored = (body: CipherBody) => storedForm(body, serverLogin({ id: "i" }));
    const verified = (opened: DecryptedCipher) => opened.login!.uris.map((entry) => entry.verified);
    const first = stored(await encryptCipher(item, keys));
    const opened = await decryptCipher(first, keys);
    expect(verified(opened)).toEqual([true, true]);
    expect(verified(await decryptCipher(stored(await encryptCipher(opened, keys, first)), keys))).toEqual([true, true]);
  });

  // A save is not the user vouching for an address they left alone: what the
  // server moved there stays unverified on every road a save takes.
  const moved = (uriChecksum: string | null) => {
    const server = serverLogin({ id: "i" });
    server.login = { ...server.login!, uris: [{ uri: enc("sunny.meadow42x"), uriChecksum, match: null }] };
    return server;
  };
  it.each([
    ["an edit", (item: DecryptedCipher, stored: ServerCipher) => encryptCipher({ ...item, name: "Renamed" }, keys, stored)],
    ["an edit whose stored copy cannot be read", (item: DecryptedCipher) => encryptCipher({ ...item, name: "Renamed" }, keys)],
    ["a clone", (item: DecryptedCipher) => encryptCipher({ ...item, id: "" }, keys)],
    [
      "a move to an organisation",
      (item: DecryptedCipher, stored: ServerCipher) => encryptCipher({ ...item, organizationId: "org-1" }, keys, stored),
    ],
  ])("an address the server moved stays unverified through %s", async (_case, save) => {
    for (const uriChecksum of [null, "2.AAAA|AAAA|AAAA", checksum("https://mail.example.com")]) {
      const stored = moved(uriChecksum);
      const item = await decryptCipher(stored, keys);
      expect(item.login!.uris[0].verified).not.toBe(true);
      const saved = await decryptCipher(storedForm(await save(item, stored), stored), keys);
      expect(saved.login!.uris.map(({ uri, verified }) => [uri, verified === true])).toEqual([["sunny.meadow42x", false]]);
      // Typed here again, it is the user's own.
      const retyped = { ...item, login: { ...item.login!, uris: [{ uri: "sunny.meadow42x", match: null }] } };
      expect((await decryptCipher(storedForm(await encryptCipher(retyped, keys, stored), stored), keys)).login!.uris[0].verified).toBe(
        true,
      );
    }
  });

  it("fills defaults for what the server left out and keeps secureNote as sent", async () => {
    const server = serverLogin({ secureNote: { type: 0 } }) as Partial<ServerCipher>;
    for (const key of ["edit", "viewPassword", "organizationUseTotp", "reprompt", "collectionIds", "notes", "key"] as const)
      delete server[key];
    const item = await decryptCipher(server as ServerCipher, keys);
    expect(item).toMatchObject({
      edit: true,
      viewPassword: true,
      organizationUseTotp: true,
      reprompt: 0,
      collectionIds: [],
      notes: "",
      key: null,
    });
    expect(item.secureNote).toEqual({ type: 0 });
  });

  it("reads null lists as empty lists, not as failures", async () => {
    const server = serverLogin({ fields: null, passwordHistory: null, attachments: null });
    server.login = { ...server.login!, uris: null, fido2Credentials: null };
    const item = await decryptCipher(server, keys);
    expect(item.decryptionFailed).toBeUndefined();
    expect(item.fields).toEqual([]);
    expect(item.passwordHistory).toEqual([]);
    expect(item.attachments).toEqual([]);
    expect(item.login!.uris).toEqual([]);
    expect(item.login!.hasPasskey).toBe(false);
  });

  it("uses the item's own key under the organisation key, and decrypts attachment keys", async () => {
    const item = await decryptCipher(
      serverLogin({
        organizationId: "org-1",
        key: nativeEncrypt(orgKeyBytes, itemKeyBytes),
        name: enc("Shared", itemKeyBytes),
        notes: null,
        login: null,
        fields: [],
        passwordHistory: [],
        attachments: [
          {
            id: "att-1",
            url: "/att-1",
            fileName: enc("scan.pdf", itemKeyBytes),
            key: nativeEncrypt(itemKeyBytes, attachmentKeyBytes),
            size: "2048",
            sizeName: "2 KB",
          },
        ],
      }),
      keys,
    );
    expect(item.name).toBe("Shared");
    expect(item.attachments).toEqual([
      {
        id: "att-1",
        url: "/att-1",
        fileName: "scan.pdf",
        key: Buffer.from(attachmentKeyBytes).toString("base64"),
        size: "2048",
        sizeName: "2 KB",
      },
    ]);
  });

  it("marks an item whose organisation key is missing, without logging any value", async () => {
    const item = await decryptCipher(serverLogin({ organizationId: "org-unknown" }), keys);
    expect(item.name).toBe(DECRYPTION_FAILED_NAME);
    expect(item.decryptionFailed).toBe(true);
    expect(item.login).toBeNull();
    expect(warn).toHaveBeenCalledWith("Failed to decrypt cipher", "login-1", expect.any(Error));
  });

  it("keeps the parts completed before a failure and the starting values after it", async () => {
    const badCard = { ...kindFixtures[2][1] };
    badCard.card = { ...badCard.card!, number: enc("4111", randomBytes(64)) };
    const item = await decryptCipher(badCard, keys);
    expect(item).toMatchObject({
      name: DECRYPTION_FAILED_NAME,
      notes: "my notes",
      card: null,
      fields: [],
      passwordHistory: [],
      decryptionFailed: true,
    });
    expect(JSON.stringify(warn.mock.calls)).not.toContain("my notes");
  });

  it("one bad item never stops the others", async () => {
    const items = await Promise.all([decryptCipher(serverLogin({ name: "2.AAAA|AAAA|AAAA" }), keys), decryptCipher(serverLogin(), keys)]);
    expect(items.map((i) => i.name)).toEqual([DECRYPTION_FAILED_NAME, "Mail"]);
  });

  it("tells passkeys apart from an empty list", async () => {
    const server = serverLogin();
    server.login = { ...server.login!, fido2Credentials: [{ credentialId: enc("c1"), creationDate: "2024-01-01T00:00:00Z" }] };
    expect((await decryptCipher(server, keys)).login!.hasPasskey).toBe(true);
  });
});

describe("encryptCipher", () => {
  it.each(kindFixtures)("a %s survives a save and a later sync", async (_kind, server) => {
    const item = await decryptCipher(server, keys);
    const body = await encryptCipher(item, keys);
    expect(Object.keys(body)).toEqual([
      "type",
      "organizationId",
      "folderId",
      "favorite",
      "reprompt",
      "key",
      "name",
      "notes",
      "login",
      "card",
      "identity",
      "secureNote",
      "sshKey",
      "lastKnownRevisionDate",
      "fields",
      "passwordHistory",
    ]);
    expect(await decryptCipher(storedForm(body, server), keys)).toEqual(item);
  });

  it("sends only the details of the item's own type", async () => {
    const item = await decryptCipher(kindFixtures[2][1], keys);
    const body = await encryptCipher({ ...item, login: blankLogin(), secureNote: { type: 9 } }, keys);
    expect(body.login).toBeNull();
    expect(body.secureNote).toBeNull();
    expect(body.card).not.toBeNull();
    const note = await encryptCipher({ ...newCipher(CipherKind.SecureNote), secureNote: { type: 3 } }, keys);
    expect(note.secureNote).toEqual({ type: 0 });
  });

  it("sends the details object of every type even when the item has none", async () => {
    const kinds = [CipherKind.Login, CipherKind.SecureNote, CipherKind.Card, CipherKind.Identity, CipherKind.SshKey];
    const detailsOf = {
      [CipherKind.Login]: "login",
      [CipherKind.SecureNote]: "secureNote",
      [CipherKind.Card]: "card",
      [CipherKind.Identity]: "identity",
      [CipherKind.SshKey]: "sshKey",
    } as const;
    for (const kind of kinds) {
      const bare = { ...newCipher(kind), login: null, card: null, identity: null, secureNote: null, sshKey: null };
      const body = await encryptCipher(bare, keys);
      expect(body[detailsOf[kind]], `type ${kind}`).toBeTypeOf("object");
      expect(body[detailsOf[kind]], `type ${kind}`).not.toBeNull();
    }
  });

  it("leaves attachments without a key of their own out of the body", async () => {
    const item = await decryptCipher(
      serverLogin({
        attachments: [
          { id: "old", url: "/old", fileName: enc("legacy.txt"), key: null, size: "1", sizeName: "1 B" },
          {
            id: "new",
            url: "/new",
            fileName: enc("scan.pdf"),
            key: nativeEncrypt(userKeyBytes, attachmentKeyBytes),
            size: "1",
            sizeName: "1 B",
          },
        ],
      }),
      keys,
    );
    const body = await encryptCipher(item, keys);
    expect(Object.keys(body.attachments2!)).toEqual(["new"]);
    const onlyLegacy = await encryptCipher({ ...item, attachments: item.attachments.filter((a) => a.id === "old") }, keys);
    expect("attachments2" in onlyLegacy).toBe(false);
  });

  it("encrypts an empty name, and sends empty texts and lists as null", async () => {
    const body = await encryptCipher(newCipher(CipherKind.Login), keys);
    expect(nativeDecrypt(userKeyBytes, body.name).toString()).toBe("");
    expect(body).toMatchObject({ notes: null, folderId: null, lastKnownRevisionDate: null, fields: null, passwordHistory: null });
    expect(body.login).toEqual({ username: null, password: null, totp: null, passwordRevisionDate: null, uris: null });
    expect("attachments2" in body).toBe(false);
  });

  it("drops blank URIs and keeps the blanks of the others, checksum included", async () => {
    const item = newCipher(CipherKind.Login);
    item.login!.uris = [
      { uri: "   ", match: null },
      { uri: " https://a.example ", match: 2 },
    ];
    const body = await encryptCipher(item, keys);
    expect(body.login!.uris).toHaveLength(1);
    const [entry] = body.login!.uris!;
    expect(nativeDecrypt(userKeyBytes, entry.uri).toString()).toBe(" https://a.example ");
    expect(nativeDecrypt(userKeyBytes, entry.uriChecksum!).toString()).toBe(
      createHash("sha256").update(" https://a.example ").digest("base64"),
    );
    expect(entry.match).toBe(2);
  });

  it("always encrypts history passwords and keeps the field and history order", async () => {
    const item = newCipher(CipherKind.Login);
    item.fields = [
      { name: "a", value: "", type: FieldKind.Text, linkedId: null },
      { name: "", value: "b", type: FieldKind.Hidden, linkedId: null },
    ];
    item.passwordHistory = [
      { password: "", lastUsedDate: "d1" },
      { password: "p2", lastUsedDate: "d2" },
    ];
    const body = await encryptCipher(item, keys);
    expect(
      body.fields!.map((f) => [
        f.name && nativeDecrypt(userKeyBytes, f.name).toString(),
        f.value && nativeDecrypt(userKeyBytes, f.value).toString(),
      ]),
    ).toEqual([
      ["a", null],
      [null, "b"],
    ]);
    expect(body.passwordHistory!.map((h) => [nativeDecrypt(userKeyBytes, h.password).toString(), h.lastUsedDate])).toEqual([
      ["", "d1"],
      ["p2", "d2"],
    ]);
  });

  it("moves an item without its own key into an organisation under that organisation's key", async () => {
    const item = await decryptCipher(
      serverLogin({
        attachments: [
          {
            id: "att-1",
            url: "/att-1",
            fileName: enc("scan.pdf"),
            key: nativeEncrypt(userKeyBytes, attachmentKeyBytes),
            size: "1",
            sizeName: "1 B",
          },
        ],
      }),
      keys,
    );
    const body = await encryptCipher({ ...item, organizationId: "org-1" }, keys);
    expect(body.organizationId).toBe("org-1");
    expect(nativeDecrypt(orgKeyBytes, body.name).toString()).toBe("Mail");
    expect(nativeDecrypt(orgKeyBytes, body.login!.password!).toString()).toBe("hunter2");
    const attachment = body.attachments2!["att-1"];
    expect(nativeDecrypt(orgKeyBytes, attachment.fileName).toString()).toBe("scan.pdf");
    expect(new Uint8Array(nativeDecrypt(orgKeyBytes, attachment.key!))).toEqual(attachmentKeyBytes);
  });

  it("keeps the item's own key", async () => {
    const wrapped = nativeEncrypt(userKeyBytes, itemKeyBytes);
    const item = await decryptCipher(
      serverLogin({ key: wrapped, name: enc("Own key", itemKeyBytes), notes: null, login: null, fields: [], passwordHistory: [] }),
      keys,
    );
    const body = await encryptCipher(item, keys);
    expect(body.key).toBe(wrapped);
    expect(await decryptText(body.name, new SymmetricKey(itemKeyBytes))).toBe("Own key");
  });

  it.each([
    ["an item that failed to decrypt", { decryptionFailed: true } as const, UNDECRYPTABLE_ITEM_MESSAGE],
    ["an item of an organisation without key", { organizationId: "org-unknown" }, "Missing organization key"],
    ["an item whose own key is damaged", { key: "2.AAAA|AAAA|AAAA" }, "MAC mismatch"],
  ])("refuses %s", async (_case, overrides, message) => {
    const item: DecryptedCipher = { ...newCipher(CipherKind.Login), ...overrides };
    await expect(encryptCipher(item, keys)).rejects.toThrow(message);
  });

  it("refuses to save the marker of an item whose organisation key was missing", async () => {
    const item = await decryptCipher(serverLogin({ organizationId: "org-late" }), keys);
    const later: UnlockedKeys = { ...keys, orgKeys: new Map([...keys.orgKeys, ["org-late", new SymmetricKey(orgKeyBytes)]]) };
    await expect(encryptCipher(item, later)).rejects.toThrow(UNDECRYPTABLE_ITEM_MESSAGE);
  });

  describe("passkeys", () => {
    const credentials = [{ credentialId: enc("cred"), keyValue: enc("secret-key"), creationDate: "2024-01-01T00:00:00Z" }];
    const withPasskey = () => {
      const server = serverLogin();
      server.login = { ...server.login!, fido2Credentials: credentials };
      return server;
    };

    it("go back unchanged while the item key stays", async () => {
      const item = await decryptCipher(withPasskey(), keys);
      const body = await encryptCipher({ ...item, name: "Renamed" }, keys);
      expect(body.login!.fido2Credentials).toEqual(credentials);
      expect((await decryptCipher(storedForm(body, withPasskey()), keys)).login!.hasPasskey).toBe(true);
    });

    it("move with the item to an organisation, re-encrypted under its key", async () => {
      const item = await decryptCipher(withPasskey(), keys);
      const body = await encryptCipher({ ...item, organizationId: "org-1", key: null }, keys);
      const [moved] = body.login!.fido2Credentials as Record<string, string>[];
      expect(nativeDecrypt(orgKeyBytes, moved.credentialId).toString()).toBe("cred");
      expect(nativeDecrypt(orgKeyBytes, moved.keyValue).toString()).toBe("secret-key");
      expect(moved.creationDate).toBe("2024-01-01T00:00:00Z");
    });

    it("stop a move when they cannot be read, rather than being lost", async () => {
      for (const broken of [[{ credentialId: enc("cred", orgKeyBytes) }], ["not an object"]]) {
        const server = serverLogin();
        server.login = { ...server.login!, fido2Credentials: broken };
        const item = await decryptCipher(server, keys);
        await expect(encryptCipher({ ...item, organizationId: "org-1", key: null }, keys)).rejects.toThrow(UNREADABLE_PASSKEY_MESSAGE);
      }
    });
  });
});

describe("members this client does not read", () => {
  const newer = () =>
    serverLogin({
      archivedDate: "2025-05-01T00:00:00.000Z",
      futureMember: { nested: [1, 2] },
      object: "cipherDetails",
      permissions: { delete: true, restore: true },
      login: { ...serverLogin().login!, autofillOnPageLoad: true, fido2Credentials: [{ credentialId: enc("cred") }] },
    } as Partial<ServerCipher>);

  it("go back unchanged with an edit, beside the passkey, and survive the server's answer", async () => {
    const item = await decryptCipher(newer(), keys);
    const body = (await encryptCipher(
      { ...item, name: "Renamed", login: { ...item.login!, password: "changed" } },
      keys,
    )) as unknown as Record<string, any>;
    expect(body.archivedDate).toBe("2025-05-01T00:00:00.000Z");
    expect(body.futureMember).toEqual({ nested: [1, 2] });
    expect(body.login.autofillOnPageLoad).toBe(true);
    expect(body.login.fido2Credentials).toHaveLength(1);
    // What only the server writes stays out of the body.
    expect(body).not.toHaveProperty("object");
    expect(body).not.toHaveProperty("permissions");
    const again = await decryptCipher(storedForm(body as unknown as CipherBody, newer()), keys);
    expect(again.unread).toEqual({ archivedDate: "2025-05-01T00:00:00.000Z", futureMember: { nested: [1, 2] } });
  });

  it("never replace a member the client writes itself", async () => {
    const item = await decryptCipher(newer(), keys);
    const body = await encryptCipher({ ...item, unread: { ...item.unread, name: "stale", reprompt: 0 } }, keys);
    expect(await decryptText(body.name, keys.userKey)).toBe("Mail");
    expect(body.reprompt).toBe(1);
  });

  it("are absent from an item that had none", async () => {
    expect((await decryptCipher(serverLogin(), keys)).unread).toBeUndefined();
  });
});

describe("updatePasswordHistory", () => {
  const now = new Date("2025-06-01T12:00:00.000Z");
  const stamp = now.toISOString();
  const history = (n: number) =>
    Array.from({ length: n }, (_, i) => ({ password: `old${i}`, lastUsedDate: `2020-0${i + 1}-01T00:00:00.000Z` }));
  function login(password: string, entries = 0): DecryptedCipher {
    const item = newCipher(CipherKind.Login);
    item.login!.password = password;
    item.passwordHistory = history(entries);
    return item;
  }
  function withHidden(item: DecryptedCipher, fields: [string, string, number][]): DecryptedCipher {
    return { ...item, fields: fields.map(([name, value, type]) => ({ name, value, type: type as 0, linkedId: null })) };
  }

  it("returns a new item unchanged", () => {
    const item = login("pw");
    expect(updatePasswordHistory(item, null, now)).toBe(item);
  });

  it.each([
    [3, 4],
    [5, 5],
  ])("a changed password with %i entries gives %i, the old password first", (before, after) => {
    const result = updatePasswordHistory(login("new", before), login("old", before), now);
    expect(result.passwordHistory).toHaveLength(after);
    expect(result.passwordHistory[0]).toEqual({ password: "old", lastUsedDate: stamp });
    expect(result.login!.passwordRevisionDate).toBe(stamp);
    expect(result.passwordHistory.at(-1)!.password).toBe(`old${after - 2}`);
  });

  it.each([
    ["an unchanged password", login("same"), login("same")],
    ["a first password", login("new"), login("")],
  ])("%s adds nothing", (_case, edited, stored) => {
    const result = updatePasswordHistory(edited, stored, now);
    expect(result.passwordHistory).toEqual([]);
    expect(result.login!.passwordRevisionDate).toBeNull();
  });

  it.each([
    ["a changed hidden value", [["PIN", "1111", 1]], [["PIN", "2222", 1]], ["PIN: 1111"]],
    ["a removed hidden field", [["PIN", "1111", 1]], [], ["PIN: 1111"]],
    ["a hidden field turned into text", [["PIN", "1111", 1]], [["PIN", "1111", 0]], ["PIN: 1111"]],
    ["a new hidden field", [], [["PIN", "1111", 1]], []],
    ["a changed text field", [["Note", "a", 0]], [["Note", "b", 0]], []],
    ["a hidden field that was empty", [["PIN", "", 1]], [["PIN", "9", 1]], []],
    [
      "two changed hidden fields",
      [
        ["A", "1", 1],
        ["B", "2", 1],
      ],
      [
        ["A", "x", 1],
        ["B", "y", 1],
      ],
      ["B: 2", "A: 1"],
    ],
  ] as const)("%s", (_case, storedFields, editedFields, expected) => {
    const stored = withHidden(login("pw"), storedFields as unknown as [string, string, number][]);
    const edited = withHidden(login("pw"), editedFields as unknown as [string, string, number][]);
    expect(updatePasswordHistory(edited, stored, now).passwordHistory.map((h) => h.password)).toEqual(expected);
  });

  it("leaves its arguments as they were", () => {
    const edited = login("new", 2);
    const snapshot = structuredClone(edited);
    updatePasswordHistory(edited, login("old"), now);
    expect(edited).toEqual(snapshot);
  });
});

describe("saving an edit over a newer version", () => {
  const now = new Date("2025-06-01T12:00:00.000Z");
  const version = (password: string, pin: string, history: string[], revisionDate: string) => {
    const item = newCipher(CipherKind.Login);
    item.login!.password = password;
    item.login!.passwordRevisionDate = revisionDate;
    item.fields = [{ name: "PIN", value: pin, type: FieldKind.Hidden, linkedId: null }];
    item.passwordHistory = history.map((entry) => ({ password: entry, lastUsedDate: "2020-01-01T00:00:00.000Z" }));
    item.revisionDate = revisionDate;
    return item;
  };
  const started = version("A", "1", ["old"], "2025-01-01T00:00:00.000Z");
  const newer = (password: string, history: string[], pin = "1") => version(password, pin, history, "2025-05-01T00:00:00.000Z");
  // The edit keeps the history and the dates of the version it started from.
  const mine = (password: string, pin = "1") => ({
    ...started,
    login: { ...started.login!, password },
    fields: [{ ...started.fields[0], value: pin }],
  });

  it.each([
    ["the other changed the password, mine kept it", newer("B", ["A", "old"]), mine("A"), ["B", "A", "old"]],
    ["both changed it, the other kept no history", newer("B", ["old"]), mine("C"), ["B", "A", "old"]],
    ["only mine changed it", newer("A", ["old"]), mine("C"), ["A", "old"]],
    ["both chose the same one", newer("B", ["A", "old"]), mine("B"), ["A", "old"]],
    ["both changed a hidden field", newer("A", ["PIN: 1", "old"], "2"), mine("A", "3"), ["PIN: 2", "PIN: 1", "old"]],
  ])("%s: every password of both versions is kept", (_case, stored, edited, expected) => {
    // As the store saves it: against the version the server holds.
    const saved = updatePasswordHistory(overNewerVersion(edited, started, stored, now), stored, now);
    expect(saved.passwordHistory.map((entry) => entry.password)).toEqual(expected);
    expect(saved.revisionDate).toBe(stored.revisionDate);
    expect(saved.login!.password).toBe(edited.login!.password);
    const replacesNewer = edited.login!.password !== stored.login!.password;
    expect(saved.login!.passwordRevisionDate).toBe(replacesNewer ? now.toISOString() : stored.login!.passwordRevisionDate);
  });
});
