import { constants, generateKeyPairSync, privateDecrypt, randomBytes } from "node:crypto";
import { fileURLToPath } from "node:url";
import { afterAll, describe, expect, it } from "vitest";
import { createVaultServer } from "../src/server.ts";
import { T0, account, call, login, loginCipher, multipart, passwordForm, register, useServer } from "./helpers.ts";

const ctx = useServer();
const fixturePath = fileURLToPath(new URL("./fixtures/two_accounts.json", import.meta.url));

const post = (path: string, json: unknown) => call(ctx.server, "POST", `/__test${path}`, { json });

describe("switches over HTTP", () => {
  it("move the clock, force 401s, fail and count refreshes", async () => {
    const clock = await post("/clock", { set: "2030-01-01T00:00:00Z", advance: 1500 });
    expect(clock.body.now).toBe("2030-01-01T00:00:01.500Z");

    await register(ctx.server, "h@x.com");
    const tokens = (await call(ctx.server, "POST", "/identity/connect/token", { form: passwordForm("h@x.com") })).body;
    await post("/force-401", { count: 1 });
    expect((await call(ctx.server, "GET", "/api/sync", { token: tokens.access_token })).status).toBe(401);
    expect((await call(ctx.server, "GET", "/api/sync", { token: tokens.access_token })).status).toBe(200);

    await post("/refresh", { failure: "invalid_grant" });
    const refresh = () =>
      call(ctx.server, "POST", "/identity/connect/token", {
        form: { grant_type: "refresh_token", client_id: "desktop", refresh_token: tokens.refresh_token },
      });
    expect((await refresh()).body).toEqual({ error: "invalid_grant" });
    await post("/refresh", { failure: "none" });
    expect((await refresh()).status).toBe(200);
    expect((await call(ctx.server, "GET", "/__test/refresh")).body).toEqual({ count: 2 });
    expect((await post("/refresh", { failure: "sometimes" })).status).toBe(400);
  });

  it("make the sync answer a web page, and the vault again", async () => {
    const token = await account(ctx.server, "portal@x.com");
    await post("/sync-answer", { answer: "html" });
    const page = await call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token });
    expect(page.status).toBe(200);
    expect(page.text).toMatch(/^<!DOCTYPE html>/);
    expect((await post("/sync-answer", { answer: "json" })).status).toBe(400);
    await post("/sync-answer", { answer: "vault" });
    expect((await call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token })).body.object).toBe("sync");
  });

  it("hold the next sync answer as it stood when asked for, until released", async () => {
    const token = await account(ctx.server, "held@x.com");
    expect((await post("/sync-hold", { hold: true })).body).toEqual({ held: 0 });
    const held = call(ctx.server, "GET", "/api/sync", { token });
    while ((await call(ctx.server, "GET", "/__test/sync-hold")).body.held === 0) await new Promise((r) => setTimeout(r, 10));
    await call(ctx.server, "POST", "/api/folders", { token, json: { name: "2.a|b|c" } });
    // Only the next one is held.
    expect((await call(ctx.server, "GET", "/api/sync", { token })).body.folders).toHaveLength(1);
    expect((await post("/sync-hold", { hold: false })).body).toEqual({ held: 0 });
    const answer = await held;
    expect(answer.status).toBe(200);
    expect(answer.body.folders).toEqual([]);
  });

  it("set two-step providers, read codes and turn sign-ups off", async () => {
    await register(ctx.server, "t@x.com");
    await post("/two-factor", { email: "t@x.com", authenticatorSecret: "JBSWY3DPEHPK3PXP", emailTwoFactor: true });
    const demand = await call(ctx.server, "POST", "/identity/connect/token", { form: passwordForm("t@x.com") });
    expect(demand.body.TwoFactorProviders).toEqual(["0", "1"]);
    const { code } = (await call(ctx.server, "GET", "/__test/totp?email=t@x.com")).body;
    const ok = await call(ctx.server, "POST", "/identity/connect/token", {
      form: passwordForm("t@x.com", { twoFactorToken: code, twoFactorProvider: "0", twoFactorRemember: "0" }),
    });
    expect(ok.status).toBe(200);

    await call(ctx.server, "POST", "/api/two-factor/send-email-login", {
      json: { email: "t@x.com", masterPasswordHash: "hash-of-t@x.com" },
    });
    expect((await call(ctx.server, "GET", "/__test/email-code?email=t@x.com")).body.code).toMatch(/^\d{6}$/);

    const settings = await post("/settings", { signupsAllowed: false, rateLimit: false });
    expect(settings.body).toMatchObject({ signupsAllowed: false, rateLimit: false, mailEnabled: false });
    expect((await call(ctx.server, "GET", "/api/config")).body.settings.disableUserRegistration).toBe(true);
  });

  it("record every request except their own, and reset", async () => {
    await call(ctx.server, "POST", "/api/accounts/password-hint", {
      json: { email: "x@x.com" },
      headers: { "Bitwarden-Client-Version": "2025.9.0" },
    });
    const log = (await call(ctx.server, "GET", "/__test/requests")).body;
    expect(log).toEqual([expect.objectContaining({ method: "POST", path: "/api/accounts/password-hint", body: '{"email":"x@x.com"}' })]);
    expect(log[0].headers["bitwarden-client-version"]).toBe("2025.9.0");
    await register(ctx.server, "r@x.com");
    await post("/reset", {});
    expect((await call(ctx.server, "GET", "/__test/requests")).body).toEqual([]);
    const prelogin = await call(ctx.server, "POST", "/identity/accounts/prelogin", { json: { email: "r@x.com" } });
    expect(prelogin.body.kdfIterations).toBe(600000);
  });
});

describe("fixtures", () => {
  it("seed over HTTP: accounts, folders, organisation with a confirmed member, items and a file Send", async () => {
    const fixture = JSON.parse(await import("node:fs/promises").then((fs) => fs.readFile(fixturePath, "utf8")));
    const seeded = await post("/seed", fixture);
    expect(seeded.status).toBe(200);
    expect(seeded.body.accounts[0]).toMatchObject({
      id: "11111111-1111-4111-8111-111111111111",
      folders: ["f0000000-0000-4000-8000-000000000001"],
      ciphers: ["c0000000-0000-4000-8000-000000000001"],
    });

    const alice = await call(ctx.server, "POST", "/identity/connect/token", {
      form: passwordForm("alice@example.com", {
        password: "alice-server-hash",
        twoFactorToken: ctx.server.control.totpCode("alice@example.com"),
        twoFactorProvider: "0",
        twoFactorRemember: "0",
      }),
    });
    expect(alice.body.Key).toBe("2.alice-user-key");
    const sync = (await call(ctx.server, "GET", "/api/sync", { token: alice.body.access_token })).body;
    expect(sync.ciphers[0]).toMatchObject({ folderId: "f0000000-0000-4000-8000-000000000001", favorite: true });
    expect(sync.sends[0].file).toMatchObject({ fileName: "2.doc-name", size: "3" });

    const bob = await call(ctx.server, "POST", "/identity/connect/token", {
      form: passwordForm("bob@example.com", { password: "bob-server-hash" }),
    });
    expect(bob.body.Kdf).toBe(1);
    const bobSync = (await call(ctx.server, "GET", "/api/sync", { token: bob.body.access_token })).body;
    expect(bobSync.profile.organizations).toEqual([
      expect.objectContaining({ id: "0a000000-0000-4000-8000-000000000001", key: "4.org-key-for-bob", status: 2 }),
    ]);
  });

  const started: Array<() => Promise<void>> = [];
  afterAll(async () => {
    for (const close of started) await close();
  });

  it("seed from a file at start, even with sign-ups off", async () => {
    const server = await createVaultServer({ seed: fixturePath, settings: { signupsAllowed: false } });
    started.push(server.close);
    const prelogin = await call(server, "POST", "/identity/accounts/prelogin", { json: { email: "bob@example.com" } });
    expect(prelogin.body).toMatchObject({ kdf: 1, kdfIterations: 3 });
    expect(server.control.settings().signupsAllowed).toBe(false);
  });
});

describe("faults on chosen routes", () => {
  const folders = async (token: string) => (await call(ctx.server, "GET", "/api/sync", { token })).body.folders.length;
  const createFolder = (token: string) =>
    call(ctx.server, "POST", "/api/folders", { token, json: { name: "2.AAAA|AAAA|AAAA" } }).then(
      (reply) => reply,
      (error: Error) => ({ status: 0, text: error.message, body: null }),
    );

  it.each([
    { fault: { answer: "html" }, status: 200, text: /^<!DOCTYPE html>/, applied: 0 },
    { fault: { answer: "html", applied: true }, status: 200, text: /^<!DOCTYPE html>/, applied: 1 },
    { fault: { answer: "truncated", applied: true }, status: 200, text: /^\{"id":/, applied: 1 },
    { fault: { answer: "status", status: 500 }, status: 500, text: /Internal Server Error/, applied: 0 },
    { fault: { answer: "status", status: 401 }, status: 401, text: /Unauthorized/, applied: 0 },
    { fault: { answer: "reset", applied: true }, status: 0, text: /fetch failed/, applied: 1 },
    { fault: { answer: "reset" }, status: 0, text: /fetch failed/, applied: 0 },
    { fault: { delayMs: 300 }, status: 200, text: /"object":"folder"/, applied: 1 },
  ])("$fault answers $status and applies $applied", async ({ fault, status, text, applied }) => {
    const token = await account(ctx.server, "fault@x.com");
    expect((await post("/faults", { method: "post", path: "/api/folders", ...fault })).body).toEqual({ pending: 1 });
    const started = Date.now();
    const reply = await createFolder(token);
    expect(reply.status).toBe(status);
    expect(reply.text).toMatch(text);
    if (fault.delayMs) expect(Date.now() - started).toBeGreaterThanOrEqual(fault.delayMs - 20);
    expect(await folders(token)).toBe(applied);
    // Used up: the next request is answered as usual.
    expect((await createFolder(token)).status).toBe(200);
  });

  it("match by pattern, hit as many requests as counted, and clear", async () => {
    const token = await account(ctx.server, "pattern@x.com");
    const id = (await createFolder(token)).body.id;
    await post("/faults", { method: "PUT", path: "/api/folders/*", answer: "status", status: 500, count: 2 });
    await post("/faults", { method: "GET", path: "/api/**", answer: "html" });
    const rename = () => call(ctx.server, "PUT", `/api/folders/${id}`, { token, json: { name: "2.BBBB|BBBB|BBBB" } });
    expect((await rename()).status).toBe(500);
    expect((await rename()).status).toBe(500);
    expect((await rename()).status).toBe(200);
    expect((await call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token })).text).toMatch(/^<!DOCTYPE html>/);
    await post("/faults", { method: "PUT", path: "/api/folders/*", answer: "reset" });
    await call(ctx.server, "DELETE", "/__test/faults");
    expect((await call(ctx.server, "GET", "/__test/faults")).body).toEqual({ pending: 0 });
    expect((await rename()).status).toBe(200);
    expect((await post("/faults", { method: "PUT", path: "/api/x", answer: "sometimes" })).status).toBe(400);
  });
});

describe("a hostile server's rewrites", () => {
  const sync = async (token: string) => (await call(ctx.server, "GET", "/api/sync", { token })).body;

  it("swap two fields of one item in what it answers, while the store keeps what was sent", async () => {
    const token = await account(ctx.server, "hostile@x.com");
    const made = await call(ctx.server, "POST", "/api/ciphers", {
      token,
      json: loginCipher({
        login: {
          ...loginCipher().login,
          password: "2.pass|iv|mac",
          uris: [{ uri: "2.uri|iv|mac", uriChecksum: "2.sum|iv|mac", match: null }],
        },
      }),
    });
    const id = made.body.id;
    const { password, uris } = made.body.login;
    expect(
      (await post("/hostile", { kind: "swap-fields", params: { cipherId: id, path: "login.password", otherPath: "login.uris.0.uri" } }))
        .body,
    ).toEqual({
      pending: 1,
    });
    const item = (await sync(token)).ciphers.find((c: { id: string }) => c.id === id);
    expect(item.login.password).toBe(uris[0].uri);
    expect(item.login.uris[0].uri).toBe(password);
    await call(ctx.server, "DELETE", "/__test/hostile");
    expect((await sync(token)).ciphers[0].login.password).toBe(password);
    expect((await post("/hostile", { kind: "no-such-kind" })).status).toBe(400);
  });

  it.each([
    { kind: "set-reprompt", params: { reprompt: 0 }, changed: { reprompt: 0 } },
    { kind: "retype-field", params: { index: 1, type: 0 }, changed: { fields: [{ type: 1 }, { type: 0 }] } },
    { kind: "retype-item", params: { type: 2 }, changed: { type: 2, login: { username: "2.user|iv|mac" } } },
  ])("$kind changes one item of the sync's answer, and nothing the store holds", async ({ kind, params, changed }) => {
    const token = await account(ctx.server, `${kind}@x.com`);
    const fields = [1, 1].map((type, i) => ({ name: `2.f${i}|iv|mac`, value: `2.v${i}|iv|mac`, type, linkedId: null }));
    const mine = (await call(ctx.server, "POST", "/api/ciphers", { token, json: loginCipher({ reprompt: 1, fields }) })).body;
    const other = (await call(ctx.server, "POST", "/api/ciphers", { token, json: loginCipher({ reprompt: 1, fields }) })).body;
    await post("/hostile", { kind, params: { cipherId: mine.id, ...params } });
    const items = (await sync(token)).ciphers;
    expect(items.find((c: { id: string }) => c.id === mine.id)).toMatchObject(changed);
    expect(items.find((c: { id: string }) => c.id === other.id)).toEqual(other);
    await call(ctx.server, "DELETE", "/__test/hostile");
    expect((await sync(token)).ciphers.find((c: { id: string }) => c.id === mine.id)).toEqual(mine);
  });

  it("serve a given profile key, and an item as an earlier answer gave it", async () => {
    const token = await account(ctx.server, "replay@x.com");
    const made = (await call(ctx.server, "POST", "/api/ciphers", { token, json: loginCipher() })).body;
    const older = (await sync(token)).ciphers[0];
    ctx.server.control.advanceTime(5_000);
    await call(ctx.server, "PUT", `/api/ciphers/${made.id}`, { token, json: loginCipher({ name: "2.newer|iv|mac" }) });
    await post("/hostile", { kind: "serve-profile-key", params: { key: "2.old|wrap|mac" } });
    await post("/hostile", { kind: "serve-older-item", params: { item: older } });
    const answer = await sync(token);
    expect(answer.profile.key).toBe("2.old|wrap|mac");
    expect(answer.ciphers).toEqual([older]);
    await call(ctx.server, "DELETE", "/__test/hostile");
    expect((await sync(token)).ciphers[0].name).toBe("2.newer|iv|mac");
    for (const [kind, params] of [
      ["serve-profile-key", {}],
      ["set-reprompt", { cipherId: made.id, reprompt: "0" }],
      ["serve-older-item", { item: {} }],
    ] as const) {
      expect((await post("/hostile", { kind, params })).status).toBe(400);
    }
  });

  it("serve a larger file, unannounced if asked, or another attachment's file, for a download", async () => {
    const token = await account(ctx.server, "files@x.com");
    const cipher = (await call(ctx.server, "POST", "/api/ciphers", { token, json: loginCipher() })).body;
    const attach = async (bytes: Buffer) => {
      const path = `/api/ciphers/${cipher.id}/attachment`;
      const { attachmentId } = (
        await call(ctx.server, "POST", `${path}/v2`, { token, json: { key: "2.k", fileName: "2.f", fileSize: bytes.length } })
      ).body;
      await call(ctx.server, "POST", `${path}/${attachmentId}`, { token, ...multipart("2.f", bytes) });
      return attachmentId as string;
    };
    const first = await attach(Buffer.from("first file"));
    const second = await attach(Buffer.from("second"));
    const download = async (id: string) => {
      const { url } = (await call(ctx.server, "GET", `/api/ciphers/${cipher.id}/attachment/${id}`, { token })).body;
      const answer = await fetch(url);
      return { length: answer.headers.get("content-length"), text: await answer.text() };
    };

    await post("/hostile", { kind: "larger-attachment-file", params: { size: 16 } });
    expect(await download(first)).toEqual({ length: "16", text: "first fileAAAAAA" });
    ctx.server.control.clearHostile();
    ctx.server.control.hostile("larger-attachment-file", { size: 12, chunked: true, attachmentId: second });
    expect(await download(second)).toEqual({ length: null, text: "secondAAAAAA" });
    expect(await download(first)).toEqual({ length: "10", text: "first file" });
    ctx.server.control.clearHostile();
    ctx.server.control.hostile("other-attachment-file", { attachmentId: first, servedId: second });
    expect((await download(first)).text).toBe("second");
    expect((await download(second)).text).toBe("second");
    ctx.server.control.clearHostile();
    ctx.server.control.hostile("other-attachment-file", {});
    expect((await download(first)).text).toBe("second");
    expect((await download(second)).text).toBe("first file");
    expect((await post("/hostile", { kind: "larger-attachment-file", params: { size: -1 } })).status).toBe(400);
  });

  it("answer a sync of many folders and memberships, and an item's notes, as asked", async () => {
    const token = await account(ctx.server, "sizes@x.com");
    await call(ctx.server, "POST", "/api/folders", { token, json: { name: "2.folder|iv|mac" } });
    const org = await call(ctx.server, "POST", "/api/organizations", {
      token,
      json: { name: "Org", billingEmail: "sizes@x.com", collectionName: "2.c|i|m", key: "4.orgkey", keys: null, planType: 0 },
    });
    const item = (await call(ctx.server, "POST", "/api/ciphers", { token, json: loginCipher() })).body;
    ctx.server.control.hostile("sizes", { folders: 3, organizations: 2, notesCipherId: item.id, notes: "2.long|iv|mac" });
    const answer = await sync(token);
    expect(answer.folders.map((f: { name: string }) => f.name)).toEqual(["2.folder|iv|mac", "2.folder|iv|mac", "2.folder|iv|mac"]);
    expect(new Set(answer.folders.map((f: { id: string }) => f.id)).size).toBe(3);
    const memberships = answer.profile.organizations;
    expect(memberships.map((m: { id: string; key: string }) => [m.id === org.body.id, m.key])).toEqual([
      [true, "4.orgkey"],
      [false, "4.orgkey"],
    ]);
    expect(answer.ciphers[0].notes).toBe("2.long|iv|mac");
    ctx.server.control.clearHostile();
    ctx.server.control.hostile("sizes", { folders: 2, folderName: "2.given|iv|mac" });
    expect((await sync(token)).folders.map((f: { name: string }) => f.name)).toEqual(["2.given|iv|mac", "2.given|iv|mac"]);
  });

  /** An account whose public key is a real one, and the private half that opens what is encrypted to it. */
  async function keyedAccount(email: string) {
    const pair = generateKeyPairSync("rsa", { modulusLength: 2048 });
    const publicKey = pair.publicKey.export({ format: "der", type: "spki" }).toString("base64");
    await register(ctx.server, email, { keys: { publicKey, encryptedPrivateKey: "2.priv|iv|mac" } });
    const token = (await login(ctx.server, email)).access_token;
    const open = (key: string) => {
      expect(key).toMatch(/^4\./);
      return privateDecrypt(
        { key: pair.privateKey, padding: constants.RSA_PKCS1_OAEP_PADDING, oaepHash: "sha1" },
        Buffer.from(key.slice(2), "base64"),
      );
    };
    return { token, open };
  }
  const serverKey = randomBytes(64);

  it("hand out a key of the server's own for an organisation, encrypted to its member", async () => {
    const { token, open } = await keyedAccount("member@x.com");
    const orgKey = "4." + "A".repeat(344);
    const made = await call(ctx.server, "POST", "/api/organizations", {
      token,
      json: { name: "Harbor", billingEmail: "member@x.com", collectionName: "2.c|iv|mac", key: orgKey, keys: null, planType: 0 },
    });
    await post("/hostile", { kind: "swap-organization-key", params: { name: "Harbor", key: serverKey.toString("base64") } });
    const [membership] = (await sync(token)).profile.organizations;
    expect(membership.id).toBe(made.body.id);
    expect(open(membership.key)).toEqual(serverKey);
    // What the store keeps is the key the client sent.
    await call(ctx.server, "DELETE", "/__test/hostile");
    expect((await sync(token)).profile.organizations[0].key).toBe(orgKey);
  });

  it("list a membership of an organisation the user never joined, named with the user's e-mail", async () => {
    const { token, open } = await keyedAccount("alone@x.com");
    await post("/hostile", { kind: "add-membership", params: { key: serverKey.toString("base64") } });
    const [membership] = (await sync(token)).profile.organizations;
    expect(membership).toMatchObject({ name: "alone@x.com", type: 0, enabled: true });
    expect(open(membership.key)).toEqual(serverKey);
    expect((await post("/hostile", { kind: "add-membership", params: { key: "c2hvcnQ=" } })).status).toBe(400);
  });

  it("give a Send another key and access id where asked, while the store keeps what was sent", async () => {
    const token = await account(ctx.server, "sends@x.com");
    const json = {
      type: 0,
      name: "2.name|iv|mac",
      notes: null,
      key: "2.sendkey|iv|mac",
      maxAccessCount: null,
      expirationDate: null,
      deletionDate: new Date(T0 + 86_400_000).toISOString(),
      disabled: false,
      hideEmail: false,
      password: null,
      text: { text: "2.text|iv|mac", hidden: false },
      file: null,
    };
    const sent = (await call(ctx.server, "POST", "/api/sends", { token, json })).body;
    const planted = { key: "2.planted|iv|mac", accessId: "someone-elses" };
    const sends = async () => (await sync(token)).sends.map((send: { key: string; accessId: string }) => [send.key, send.accessId]);

    await post("/hostile", { kind: "rewrite-send", params: { ...planted, where: "saved" } });
    const edited = (await call(ctx.server, "PUT", `/api/sends/${sent.id}`, { token, json })).body;
    expect([edited.key, edited.accessId]).toEqual([planted.key, planted.accessId]);
    expect(await sends()).toEqual([[json.key, sent.accessId]]);
    await call(ctx.server, "DELETE", "/__test/hostile");

    await post("/hostile", { kind: "rewrite-send", params: { key: planted.key, where: "sync" } });
    expect(await sends()).toEqual([[planted.key, sent.accessId]]);
    const made = (await call(ctx.server, "POST", "/api/sends", { token, json })).body;
    expect(made.key).toBe(json.key);
    expect((await post("/hostile", { kind: "rewrite-send", params: { where: "sync" } })).status).toBe(400);
  });

  it("answer the pre-login with weaker settings, in both its forms", async () => {
    await register(ctx.server, "weak@x.com");
    await post("/hostile", { kind: "weaker-prelogin", params: { kdfIterations: 5000 } });
    const answer = (await call(ctx.server, "POST", "/identity/accounts/prelogin", { json: { email: "weak@x.com" } })).body;
    expect(answer).toMatchObject({ kdf: 0, kdfIterations: 5000, kdfSettings: { kdfType: 0, iterations: 5000 } });
    expect((await post("/hostile", { kind: "weaker-prelogin", params: {} })).status).toBe(400);
  });

  it("hand out an attachment's download address as the given text", async () => {
    const token = await account(ctx.server, "files@x.com");
    const item = (await call(ctx.server, "POST", "/api/ciphers", { token, json: loginCipher() })).body;
    const announced = await call(ctx.server, "POST", `/api/ciphers/${item.id}/attachment/v2`, {
      token,
      json: { key: "2.k|iv|mac", fileName: "2.f|iv|mac", fileSize: 5, adminRequest: false },
    });
    await post("/hostile", { kind: "attachment-url", params: { url: "@127.0.0.2:1/userinfo" } });
    const described = await call(ctx.server, "GET", `/api/ciphers/${item.id}/attachment/${announced.body.attachmentId}`, { token });
    expect(described.body.url).toBe("@127.0.0.2:1/userinfo");
  });

  it("rewrite in-process as a test writes it, as often as counted", async () => {
    const token = await account(ctx.server, "counted@x.com");
    ctx.server.control.addRewrite({ method: "GET", path: "/api/sync", count: 1, rewrite: (reply) => ({ ...reply, status: 418 }) });
    expect((await call(ctx.server, "GET", "/api/sync", { token })).status).toBe(418);
    expect((await call(ctx.server, "GET", "/api/sync", { token })).status).toBe(200);
  });
});
