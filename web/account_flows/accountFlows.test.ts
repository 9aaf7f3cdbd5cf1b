import { afterEach, describe, expect, it, vi } from "vitest";
import { apiCreateCipher, type SyncData } from "../server_api";
import { formFields, reply, signUp, syncNow, TEST_KDF, useClient } from "../server_api/test/harness";
import { decryptedVault } from "../vault_sync/test/decryptedVault";
import { type PlatformFetch, type PlatformRequest, standardFetch } from "../server_api/platformFetch";
import { connectionFailure } from "../server_api/connectionFailure";
import { HostTransportError } from "../host_bindings/transportFailure";
import {
  CipherKind,
  decryptBytes,
  deriveMasterKey,
  encryptBytes,
  encryptCipher,
  encryptText,
  generateRsaKeyPair,
  hashMasterPassword,
  type KdfConfig,
  newCipher,
  rsaEncrypt,
  serializeEncryptedString,
  SymmetricKey,
  wrapUserKey,
} from "../vault_crypto";
import { logInFromNode } from "../scripts/nodeClient";
import {
  buildUnlockedKeys,
  changeMasterPassword,
  decryptPrivateKey,
  deriveLoginKeys,
  fetchKdfConfig,
  masterPasswordServerHash,
  organizationKeyDigest,
  protectUserKeyWithPin,
  registerAccount,
  type SeenOrganizations,
  userKeyFromPassword,
  userKeyFromPin,
  verifyMasterPassword,
} from ".";
import { checkServerKdfConfig, kdfWeakening } from "./kdfSettings";
import { derivePinKey } from "./pin";
import { NO_ENCRYPTION_KEY_MESSAGE } from "./loginWithPassword";
import { PASSWORD_CHANGE_UNCONFIRMED_MESSAGE } from "./masterPassword";

const ctx = useClient();
const PASSWORD = "correct horse battery";
// The cheapest Argon2id settings the client accepts.
const ARGON2_KDF: KdfConfig = { kdf: 1, kdfIterations: 2, kdfMemory: 16, kdfParallelism: 1 };
// The least the server accepts: the client must log such an account in too.
const SERVER_LOWEST_ARGON2: KdfConfig = { kdf: 1, kdfIterations: 1, kdfMemory: 15, kdfParallelism: 1 };

afterEach(() => vi.restoreAllMocks());

describe("registration then login", () => {
  it.each([
    ["PBKDF2", TEST_KDF, { kdf: 0, kdfIterations: 100_000, kdfMemory: null, kdfParallelism: null }],
    ["Argon2id", ARGON2_KDF, ARGON2_KDF],
    ["Argon2id at the server's lowest bounds", SERVER_LOWEST_ARGON2, SERVER_LOWEST_ARGON2],
  ])("with %s", async (_, kdf, recorded) => {
    await registerAccount({ email: "  New@X.com ", name: "Tess", password: PASSWORD, hint: "", kdf });
    const body = JSON.parse(String(ctx.sent.at(-1)!.body)) as Record<string, unknown>;
    expect(Object.keys(body)).toEqual([
      "email",
      "name",
      "masterPasswordHash",
      "masterPasswordHint",
      "key",
      "kdf",
      "kdfIterations",
      "kdfMemory",
      "kdfParallelism",
      "keys",
    ]);
    expect(body).toMatchObject({ email: "new@x.com", masterPasswordHint: null, ...recorded });
    expect(String(body.key)).toMatch(/^2\./);

    const { account, userKey } = await logInFromNode(ctx.server.url, "NEW@x.com ", PASSWORD);
    expect(formFields(String(ctx.sent.at(-1)!.body))[1]).toEqual(["username", "new@x.com"]);
    expect(account).toMatchObject({
      serverUrl: ctx.server.url,
      email: "new@x.com",
      name: "Tess",
      kdf: recorded,
      protectedUserKey: body.key,
    });
    expect(account.userId).toMatch(/^[0-9a-f-]{36}$/);
    expect(account.tokens.accessToken.split(".")).toHaveLength(3);
    expect(userKey.key).toHaveLength(64);
    expect(await decryptPrivateKey(account.encPrivateKey, userKey)).not.toBeNull();
    expect(await verifyMasterPassword(account, PASSWORD)).toBe(true);
  });

  it("refuses a second account of the same address with the server's text", async () => {
    await signUp(ctx, "taken@x.com");
    await expect(registerAccount({ email: "taken@x.com", name: "T", password: "x", hint: "h", kdf: TEST_KDF })).rejects.toThrow(
      "Registration not allowed or user already exists",
    );
  });
});

describe("login against a server's answers", () => {
  const QUICK = { kdf: 0, kdfIterations: 5000 };

  /** A pre-login and token answer made with the client's own crypto. */
  async function scriptedServer(prelogin: Record<string, unknown>, token: (protectedKey: string) => Record<string, unknown>) {
    const kdf = checkServerKdfConfig(prelogin as unknown as KdfConfig);
    const userKey = SymmetricKey.generate();
    const protectedKey = await wrapUserKey(userKey, await deriveMasterKey(PASSWORD, "a@x.com", kdf));
    ctx.intercept = (url) => reply(200, url.endsWith("/prelogin") ? prelogin : token(protectedKey));
    return userKey;
  }

  it("records the settings the key was derived with, not the reply's", async () => {
    const userKey = await scriptedServer(QUICK, (key) => ({
      access_token: "x.eyJzdWIiOiJ1MSJ9.y",
      refresh_token: "r",
      Key: key,
      Kdf: 0,
      KdfIterations: 700000,
    }));
    const { account, userKey: unwrapped } = await logInFromNode("s", "a@x.com", PASSWORD);
    expect(unwrapped.key).toEqual(userKey.key);
    expect(account.kdf).toEqual({ kdf: 0, kdfIterations: 5000, kdfMemory: null, kdfParallelism: null });
    expect(account).toMatchObject({ userId: "u1", email: "a@x.com", name: "", encPrivateKey: null });
  });

  it("reads the lower-case key members too", async () => {
    await scriptedServer(QUICK, (key) => ({ access_token: "t", refresh_token: "r", key, privateKey: "2.p|i|m" }));
    const { account } = await logInFromNode("s", "a@x.com", PASSWORD);
    expect(account.encPrivateKey).toBe("2.p|i|m");
  });

  it("fails without an encryption key and returns no record", async () => {
    await scriptedServer(QUICK, () => ({ access_token: "t", refresh_token: "r" }));
    await expect(logInFromNode("s", "a@x.com", PASSWORD)).rejects.toThrow(NO_ENCRYPTION_KEY_MESSAGE);
  });

  it.each([
    [{ kdf: 0, kdfIterations: 4999 }, "PBKDF2 needs at least 5,000 iterations"],
    [{ kdf: 1, kdfIterations: 0, kdfMemory: 64, kdfParallelism: 4 }, "Argon2id needs at least 1 iteration"],
    [{ kdf: 1, kdfIterations: 3, kdfMemory: 14, kdfParallelism: 4 }, "Argon2id needs at least 15 MiB of memory"],
    [{ kdf: 1, kdfIterations: 11, kdfMemory: 64, kdfParallelism: 4 }, "Argon2id may use at most 10 iterations"],
    [{ kdf: 0, kdfIterations: 2_000_001 }, "PBKDF2 may use at most 2,000,000 iterations"],
    [{ kdf: 1, kdfIterations: 3, kdfMemory: 64, kdfParallelism: 0 }, "Argon2id needs at least 1 lane"],
    [{ kdf: 1, kdfIterations: 3, kdfMemory: 1025, kdfParallelism: 4 }, "Argon2id may use at most 1,024 MiB of memory"],
    [{ kdf: 1, kdfIterations: 3, kdfMemory: 64, kdfParallelism: 17 }, "Argon2id may use at most 16 lanes"],
    [{ kdf: 2, kdfIterations: 600000 }, "unknown method 2"],
  ])("refuses server settings %j before any password proof leaves", async (settings, message) => {
    ctx.intercept = () => reply(200, settings);
    await expect(logInFromNode("s", "a@x.com", PASSWORD)).rejects.toThrow(message);
    expect(ctx.sent.map((r) => r.url.split("/").at(-1))).toEqual(["prelogin"]);
  });

  it.each([
    [
      { kdf: 0, kdfIterations: 5000 },
      { kdf: 0, kdfIterations: 5000, kdfMemory: null, kdfParallelism: null },
    ],
    [
      { kdf: 1, kdfIterations: 2, kdfMemory: 1024, kdfParallelism: 16 },
      { kdf: 1, kdfIterations: 2, kdfMemory: 1024, kdfParallelism: 16 },
    ],
    [
      { kdf: 1, kdfIterations: 3 },
      { kdf: 1, kdfIterations: 3, kdfMemory: 64, kdfParallelism: 4 },
    ],
    [
      { kdf: 1, kdfIterations: 1, kdfMemory: 15, kdfParallelism: 1 },
      { kdf: 1, kdfIterations: 1, kdfMemory: 15, kdfParallelism: 1 },
    ],
    [
      { kdf: 1, kdfIterations: 10, kdfMemory: 64, kdfParallelism: 4 },
      { kdf: 1, kdfIterations: 10, kdfMemory: 64, kdfParallelism: 4 },
    ],
    [
      { kdf: 0, kdfIterations: 2_000_000 },
      { kdf: 0, kdfIterations: 2_000_000, kdfMemory: null, kdfParallelism: null },
    ],
  ])("accepts %j as %j", async (settings, config) => {
    ctx.intercept = () => reply(200, settings);
    expect(await fetchKdfConfig("a@x.com")).toEqual(config);
  });
});

describe("key settings weaker than the account's last", () => {
  const pbkdf2 = (kdfIterations: number) => ({ kdf: 0, kdfIterations, kdfMemory: null, kdfParallelism: null });
  const argon2 = (kdfIterations: number, kdfMemory: number, kdfParallelism = 4) => ({ kdf: 1, kdfIterations, kdfMemory, kdfParallelism });
  it.each([
    ["fewer PBKDF2 iterations", pbkdf2(5000), pbkdf2(600_000), "PBKDF2 iterations: 5,000 instead of 600,000"],
    ["Argon2id to PBKDF2", pbkdf2(2_000_000), argon2(3, 64), "PBKDF2 with 2,000,000 iterations instead of Argon2id"],
    ["less Argon2id memory", argon2(3, 16), argon2(3, 64), "Argon2id memory: 16 MiB instead of 64 MiB"],
    [
      "fewer Argon2id iterations and less memory",
      argon2(1, 32),
      argon2(3, 64),
      "Argon2id iterations: 1 instead of 3; Argon2id memory: 32 MiB",
    ],
    ["a first log-in with PBKDF2 below 100,000", pbkdf2(99_999), null, "only 99,999 iterations, fewer than 100,000"],
  ])("asks about %s", (_case, offered, stored, named) => {
    expect(kdfWeakening(offered, stored)).toContain(named);
  });

  it.each([
    ["the same settings", pbkdf2(5000), pbkdf2(5000)],
    ["more iterations", pbkdf2(600_000), pbkdf2(100_000)],
    ["PBKDF2 to Argon2id", argon2(1, 15, 1), pbkdf2(600_000)],
    ["fewer Argon2id lanes alone", argon2(3, 64, 1), argon2(3, 64, 4)],
    ["a first log-in with PBKDF2 at 100,000", pbkdf2(100_000), null],
    ["a first log-in with Argon2id", argon2(1, 15), null],
  ])("asks nothing for %s", (_case, offered, stored) => {
    expect(kdfWeakening(offered, stored)).toBeNull();
  });
});

describe("the master password after login", () => {
  it("unlocks, checks offline and proves itself; a wrong one is named as such", async () => {
    const { account, userKey } = await signUp(ctx, "unlock@x.com");
    ctx.sent = [];
    const unlocked = await userKeyFromPassword(account, PASSWORD);
    expect(unlocked.userKey.key).toEqual(userKey.key);
    expect(unlocked.localHash).toBe(account.localPasswordHash);
    await expect(userKeyFromPassword(account, "wrong")).rejects.toThrow(/^Invalid master password$/);
    expect(await verifyMasterPassword(account, "wrong")).toBe(false);
    expect(await masterPasswordServerHash(account, PASSWORD)).toBe(
      (await deriveLoginKeys("unlock@x.com", PASSWORD, account.kdf)).serverHash,
    );
    expect(ctx.sent).toEqual([]);
  });

  it("changes: the same user key under the new password, every item still readable", async () => {
    const { account, userKey } = await signUp(ctx, "change@x.com");
    const keys = (await buildUnlockedKeys(userKey, null, account.encPrivateKey, null)).keys;
    const item = newCipher(CipherKind.Login);
    item.name = "Kept";
    await apiCreateCipher(await encryptCipher(item, keys));

    await changeMasterPassword(account, userKey, PASSWORD, "a brand new one", "");
    const body = JSON.parse(String(ctx.sent.at(-1)!.body)) as Record<string, unknown>;
    expect(Object.keys(body)).toEqual(["masterPasswordHash", "newMasterPasswordHash", "masterPasswordHint", "key"]);
    expect(body.masterPasswordHint).toBeNull();

    await expect(logInFromNode(ctx.server.url, "change@x.com", PASSWORD)).rejects.toThrow("Username or password is incorrect");
    const after = await logInFromNode(ctx.server.url, "change@x.com", "a brand new one");
    expect(after.userKey.key).toEqual(userKey.key);
    expect(after.account.kdf).toEqual(account.kdf);
    ctx.tokens.signIn("active", after.account.tokens);
    const vault = await decryptedVault(await syncNow(), (await buildUnlockedKeys(after.userKey, await syncNow(), null, null)).keys);
    expect(vault.ciphers.map((c) => c.name)).toEqual(["Kept"]);
    expect((await userKeyFromPassword(after.account, "a brand new one")).userKey.key).toEqual(userKey.key);
  });
});

describe("a master-password change the server does not confirm", () => {
  const NEW_PASSWORD = "a brand new one";
  const PAGE = "<html><body>Bad gateway</body></html>";
  type Answer = (url: string, request: PlatformRequest) => ReturnType<PlatformFetch>;
  /** The change request reaches the server first (`stored`) or not at all; `answer` is what comes back. */
  const table: Array<[string, boolean, Answer]> = [
    ["an HTML page in place of the server", false, () => reply(200, PAGE)],
    ["an HTML page after the server stored it", true, () => reply(200, PAGE)],
    ["a 502 after the server stored it", true, () => reply(502, PAGE)],
    ["a 504 in place of the server", false, () => reply(504, "")],
    [
      "a connection reset after the request was sent",
      true,
      () => Promise.reject(new Error("error sending request for url: Recv failure: Connection reset by peer")),
    ],
  ];

  it.each(table)("answered by %s says it may have been applied", async (_case, stored, answer) => {
    const { account, userKey } = await signUp(ctx, "unsure@x.com");
    ctx.intercept = (url, request) => {
      if (!url.endsWith("/api/accounts/password")) return null;
      return stored ? standardFetch(url, request).then(() => answer(url, request)) : answer(url, request);
    };
    await expect(changeMasterPassword(account, userKey, PASSWORD, NEW_PASSWORD, "")).rejects.toThrow(
      new Error(PASSWORD_CHANGE_UNCONFIRMED_MESSAGE),
    );
    ctx.intercept = null;
    const works = stored ? NEW_PASSWORD : PASSWORD;
    expect((await logInFromNode(ctx.server.url, "unsure@x.com", works)).userKey.key).toEqual(userKey.key);
  });

  it("that never got to the server says so, not that it may have been applied", async () => {
    const { account, userKey } = await signUp(ctx, "unreached@x.com");
    const refused = new HostTransportError({ kind: "refused", message: "error sending request: Connection refused" });
    ctx.intercept = (url, request) =>
      url.endsWith("/api/accounts/password") ? Promise.reject(connectionFailure(url, request.method ?? "GET", refused)) : null;
    await expect(changeMasterPassword(account, userKey, PASSWORD, NEW_PASSWORD, "")).rejects.toThrow(/^Could not reach http/);
    ctx.intercept = null;
    expect((await logInFromNode(ctx.server.url, "unreached@x.com", PASSWORD)).userKey.key).toEqual(userKey.key);
  });

  it("refused by the server shows the server's reason, the old password unchanged", async () => {
    const { account, userKey } = await signUp(ctx, "refused@x.com");
    await expect(changeMasterPassword(account, userKey, "not the password", NEW_PASSWORD, "")).rejects.toThrow(/^Invalid password$/);
    expect((await logInFromNode(ctx.server.url, "refused@x.com", PASSWORD)).userKey.key).toEqual(userKey.key);
  });
});

describe("PIN", () => {
  const account = { email: "Tess@Example.com", kdf: { kdf: 0, kdfIterations: 5000 } };

  it("is salted with the e-mail exactly as stored and unlocks with the same PIN only", async () => {
    const userKey = SymmetricKey.generate();
    const pinProtectedUserKey = await protectUserKeyWithPin(userKey, "1234", account);
    expect(pinProtectedUserKey).toMatch(/^2\./);
    const lowered = await derivePinKey("1234", { ...account, email: "tess@example.com" });
    expect((await derivePinKey("1234", account)).key).not.toEqual(lowered.key);
    await expect(decryptBytes(pinProtectedUserKey, lowered)).rejects.toThrow();

    expect((await userKeyFromPin({ ...account, pinProtectedUserKey }, "1234")).key).toEqual(userKey.key);
    await expect(userKeyFromPin({ ...account, pinProtectedUserKey }, "4321")).rejects.toThrow(/^Invalid PIN$/);
    await expect(userKeyFromPin({ ...account, pinProtectedUserKey: null }, "1234")).rejects.toThrow("PIN unlock is not set up");
  });
});

describe("organisation keys as this device has seen them", () => {
  // Keys: the organisation's own (`own`), and one the server made and encrypted to the user too (`server`).
  type Member = { id: string; name: string; key: "own" | "server" | null };
  type Step = { opened: string[]; joined: string[]; refused: string[] };
  const acme = (key: Member["key"] = "own"): Member => ({ id: "o-1", name: "Acme", key });
  const mine = (key: Member["key"] = "server"): Member => ({ id: "o-2", name: "me@x.test", key });

  const cases: [string, Member[][], Step[], "created"?][] = [
    [
      "the first answer is recorded, not told; the same again tells nothing",
      [[acme()], [acme()]],
      [
        { opened: ["o-1"], joined: [], refused: [] },
        { opened: ["o-1"], joined: [], refused: [] },
      ],
    ],
    [
      "a key unlike the first is refused, told once, and the first opens again",
      [[acme()], [acme("server")], [acme("server")], [acme()]],
      [
        { opened: ["o-1"], joined: [], refused: [] },
        { opened: [], joined: [], refused: ["Acme"] },
        { opened: [], joined: [], refused: [] },
        { opened: ["o-1"], joined: [], refused: [] },
      ],
    ],
    [
      "a membership that appears is told by name, once",
      [[acme()], [acme(), mine()], [acme(), mine()]],
      [
        { opened: ["o-1"], joined: [], refused: [] },
        { opened: ["o-1", "o-2"], joined: ["me@x.test"], refused: [] },
        { opened: ["o-1", "o-2"], joined: [], refused: [] },
      ],
    ],
    [
      "a membership that goes and comes back is told again, and keeps its first key",
      [[acme()], [], [acme("server")]],
      [
        { opened: ["o-1"], joined: [], refused: [] },
        { opened: [], joined: [], refused: [] },
        { opened: [], joined: ["Acme"], refused: ["Acme"] },
      ],
    ],
    [
      "an organisation made here refuses the first key the server sends for it",
      [[acme("server")]],
      [{ opened: [], joined: [], refused: ["Acme"] }],
      "created",
    ],
    [
      "a membership without a key is still told",
      [[], [acme(null)]],
      [
        { opened: [], joined: [], refused: [] },
        { opened: [], joined: ["Acme"], refused: [] },
      ],
    ],
  ];

  it.each(cases)("%s", async (_case, answers, expected, created) => {
    const userKey = SymmetricKey.generate();
    const rsa = await generateRsaKeyPair();
    const own = SymmetricKey.generate();
    const server = SymmetricKey.generate();
    const privateKey = serializeEncryptedString(await encryptBytes(rsa.privateKey, userKey));
    // As the store keeps it: each answer's changes put over the record, which the first answer starts.
    let seen: SeenOrganizations | null = created ? { "o-1": { key: await organizationKeyDigest(own), member: true } } : null;
    const steps: Step[] = [];
    for (const members of answers) {
      const organizations = await Promise.all(
        members.map(async ({ id, name, key }) => ({
          id,
          name,
          enabled: true,
          type: 2,
          key: key && (await rsaEncrypt((key === "own" ? own : server).key, rsa.publicKey)),
        })),
      );
      const { keys, news } = await buildUnlockedKeys(userKey, { profile: { email: "me@x.test", privateKey, organizations } }, null, seen);
      seen = { ...seen, ...news.changes };
      for (const [id, key] of keys.orgKeys) expect(key.key).toEqual((id === "o-1" ? own : server).key);
      steps.push({ opened: [...keys.orgKeys.keys()], joined: news.joined.map((o) => o.name), refused: news.refused.map((o) => o.name) });
    }
    expect(steps).toEqual(expected);
  });

  it("judges no membership without an answer", async () => {
    const seen = { "o-1": { key: await organizationKeyDigest(SymmetricKey.generate()), member: true } };
    expect((await buildUnlockedKeys(SymmetricKey.generate(), null, null, seen)).news).toEqual({ joined: [], refused: [], changes: {} });
  });
});

describe("unlocked keys and the vault", () => {
  async function fixture() {
    const userKey = SymmetricKey.generate();
    const rsa = await generateRsaKeyPair();
    const orgKey = SymmetricKey.generate();
    const sync: SyncData = {
      profile: {
        email: "a@x.com",
        privateKey: serializeEncryptedString(await encryptBytes(rsa.privateKey, userKey)),
        organizations: [
          { id: "o-b", name: "Beta", enabled: true, type: 4, key: await rsaEncrypt(orgKey.key, rsa.publicKey) },
          { id: "o-a", name: "alpha", enabled: false, type: 2, key: null },
          { id: "o-c", name: "Gamma", enabled: true, type: 0, key: "4.bm90IGEga2V5" },
        ],
      },
      ciphers: [],
      folders: [
        { id: "f2", name: await encryptText("zeta", userKey), revisionDate: "d" },
        { id: "f1", name: await encryptText("Alpha", userKey), revisionDate: "d" },
        { id: "f3", name: "2.broken|broken|broken", revisionDate: "d" },
      ],
    };
    return { userKey, orgKey, sync };
  }

  it("open each organisation key they can, warning once for each that fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { userKey, orgKey, sync } = await fixture();
    const keys = (await buildUnlockedKeys(userKey, sync, null, null)).keys;
    expect([...keys.orgKeys.keys()]).toEqual(["o-b"]);
    expect(keys.orgKeys.get("o-b")!.key).toEqual(orgKey.key);
    expect(warn.mock.calls.map((call) => call.slice(0, 2))).toEqual([["Could not decrypt organization key", "o-c"]]);
  });

  it("use the account's private key when the sync has none, and none without either", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { userKey, sync } = await fixture();
    const fallback = sync.profile.privateKey;
    const withFallback = (await buildUnlockedKeys(userKey, { ...sync, profile: { ...sync.profile, privateKey: null } }, fallback, null))
      .keys;
    expect(withFallback.orgKeys.has("o-b")).toBe(true);
    expect((await buildUnlockedKeys(userKey, null, null, null)).keys.orgKeys.size).toBe(0);
    expect(await decryptPrivateKey("2.broken|broken|broken", userKey)).toBeNull();
    expect(warn.mock.calls.map((call) => call[0])).toContain("Could not decrypt private key");
  });

  it("decrypt to sorted lists, empty where the sync has none, Managers read as Managers", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { userKey, sync } = await fixture();
    const vault = await decryptedVault(sync, (await buildUnlockedKeys(userKey, sync, null, null)).keys);
    expect(vault.folders.map((f) => f.name)).toEqual(["[error: cannot decrypt]", "Alpha", "zeta"]);
    expect(vault.collections).toEqual([]);
    expect(vault.sends).toEqual([]);
    expect(vault.organizations).toEqual([
      { id: "o-a", name: "alpha", enabled: false, type: 2, keyOpened: false },
      { id: "o-b", name: "Beta", enabled: true, type: 3, keyOpened: true },
      { id: "o-c", name: "Gamma", enabled: true, type: 0, keyOpened: false },
    ]);
  });

  it("leave out the items and collections of an organisation whose key does not open, rather than list them broken", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { userKey, orgKey, sync } = await fixture();
    // Gamma's items are under a key this account was never given.
    const writing = {
      userKey,
      orgKeys: new Map([
        ["o-b", orgKey],
        ["o-c", SymmetricKey.generate()],
      ]),
    };
    const record = async (id: string, organizationId: string | null) => ({
      id,
      ...(await encryptCipher({ ...newCipher(CipherKind.Login), id, name: id, organizationId }, writing)),
    });
    const collection = async (id: string, organizationId: string) => ({
      id,
      organizationId,
      name: await encryptText(id, writing.orgKeys.get(organizationId)!),
      readOnly: false,
      hidePasswords: false,
    });
    const withRecords: SyncData = {
      ...sync,
      ciphers: [await record("mine", null), await record("beta-item", "o-b"), await record("gamma-item", "o-c")],
      collections: [await collection("beta-collection", "o-b"), await collection("gamma-collection", "o-c")],
    };
    const vault = await decryptedVault(withRecords, (await buildUnlockedKeys(userKey, withRecords, null, null)).keys);
    expect(vault.ciphers.map((c) => [c.id, c.name])).toEqual([
      ["beta-item", "beta-item"],
      ["mine", "mine"],
    ]);
    expect(vault.collections.map((c) => [c.id, c.name])).toEqual([["beta-collection", "beta-collection"]]);
    expect(vault.organizations.find((o) => o.id === "o-c")?.keyOpened).toBe(false);
  });

  it("hash proofs match what the login sent", async () => {
    const masterKey = await deriveMasterKey(PASSWORD, "a@x.com", TEST_KDF);
    expect((await deriveLoginKeys("a@x.com", PASSWORD, TEST_KDF)).localHash).toBe(await hashMasterPassword(PASSWORD, masterKey, 2));
  });
});
