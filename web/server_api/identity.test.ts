import { describe, expect, it } from "vitest";
import { deriveLoginKeys } from "../account_flows";
import { logInFromNode } from "../scripts/nodeClient";
import { ApiError } from "./apiError";
import {
  apiPasswordHint,
  apiRegister,
  apiSendEmailLoginCode,
  requestPasswordToken,
  requestPrelogin,
  TwoStepRequiredError,
} from "./identity";
import { setSecretProtection } from "./secretProtection";
import { fakeProtection, formFields, reply, signUp, TEST_KDF, useClient } from "./test/harness";

const ctx = useClient();

const SECRET = "JBSWY3DPEHPK3PXP";
const tokenRequests = () => ctx.sent.filter((r) => r.url.endsWith("/identity/connect/token"));
const lastForm = () => formFields(String(tokenRequests().at(-1)!.body));
const stored = (email: string) => ctx.storage.getItem(`qk.2fa.${email}`);

/** An account with two-step login on, and the server hash its password gives. */
async function twoStepAccount(email: string, turnOn: (email: string) => void) {
  await signUp(ctx, email);
  turnOn(email);
  const { serverHash } = await deriveLoginKeys(email, "correct horse battery", TEST_KDF);
  ctx.sent = [];
  return serverHash;
}
const withAuthenticator = (email: string) => twoStepAccount(email, (e) => ctx.server.control.setAuthenticatorSecret(e, SECRET));

describe("pre-login", () => {
  it.each([
    [
      "camelCase",
      { kdf: 1, kdfIterations: 3, kdfMemory: 64, kdfParallelism: 4, salt: "s" },
      { kdf: 1, kdfIterations: 3, kdfMemory: 64, kdfParallelism: 4, salt: "s" },
    ],
    [
      "PascalCase",
      { Kdf: 1, KdfIterations: 3, KdfMemory: 64, KdfParallelism: 4 },
      { kdf: 1, kdfIterations: 3, kdfMemory: 64, kdfParallelism: 4, salt: null },
    ],
    ["an empty object", {}, { kdf: 0, kdfIterations: 600000, kdfMemory: null, kdfParallelism: null, salt: null }],
  ])("reads %s", async (_, answer, expected) => {
    ctx.intercept = () => reply(200, answer);
    expect(await requestPrelogin("a@x.com")).toEqual(expected);
    expect(ctx.sent[0]).toMatchObject({ method: "POST", body: '{"email":"a@x.com"}' });
    expect(ctx.sent[0].headers.Authorization).toBeUndefined();
  });

  it("answers the defaults for an unknown account on the real server", async () => {
    expect(await requestPrelogin("nobody@x.com")).toMatchObject({ kdf: 0, kdfIterations: 600000, kdfMemory: null, kdfParallelism: null });
  });
});

describe("password grant", () => {
  it("sends eight fields in order with the token headers", async () => {
    await signUp(ctx, "form@x.com");
    const { serverHash } = await deriveLoginKeys("form@x.com", "correct horse battery", TEST_KDF);
    ctx.sent = [];
    await requestPasswordToken("form@x.com", serverHash);
    const [sent] = tokenRequests();
    expect(lastForm()).toEqual([
      ["grant_type", "password"],
      ["username", "form@x.com"],
      ["password", serverHash],
      ["scope", "api offline_access"],
      ["client_id", "web"],
      ["deviceType", "9"],
      ["deviceIdentifier", ctx.storage.getItem("qk.deviceId")],
      ["deviceName", "chrome"],
    ]);
    expect(String(sent.body)).toContain("scope=api+offline_access");
    expect(Object.entries(sent.headers).slice(0, 3)).toEqual([
      ["Content-Type", "application/x-www-form-urlencoded; charset=utf-8"],
      ["Accept", "application/json"],
      ["Auth-Email", "Zm9ybUB4LmNvbQ"],
    ]);
  });

  it("sends the e-mail's UTF-8 bytes as base64url without padding in Auth-Email", async () => {
    ctx.intercept = () => reply(400, { message: "Username or password is incorrect. Try again" });
    await requestPasswordToken("jürgen@bücher.de", "h").catch(() => {});
    const header = tokenRequests()[0].headers["Auth-Email"];
    expect(header).toBe(Buffer.from("jürgen@bücher.de", "utf8").toString("base64url"));
    expect(header).not.toMatch(/[=+/]/);
  });

  it.each([
    ["the real server's refusal", null, "Username or password is incorrect. Try again"],
    ["only error_description", { error: "invalid_grant", error_description: "Account disabled" }, "Account disabled"],
    ["an empty reply", "", "Login failed"],
  ])("fails with %s", async (_, answer, message) => {
    if (answer !== null) ctx.intercept = () => reply(400, answer);
    else await signUp(ctx, "wrong@x.com");
    const error = await requestPasswordToken("wrong@x.com", "not-the-hash").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ message, status: 400 });
  });
});

describe("two-step login", () => {
  it("with an authenticator: a demand with numeric providers, then the code", async () => {
    const hash = await withAuthenticator("totp@x.com");
    const demand = await requestPasswordToken("totp@x.com", hash).catch((e: unknown) => e);
    expect(demand).toBeInstanceOf(TwoStepRequiredError);
    expect(demand).toMatchObject({ message: "Two-step login required", providers: [0], providerData: { "0": null } });

    const code = ctx.server.control.totpCode("totp@x.com");
    const tokens = await requestPasswordToken("totp@x.com", hash, { token: code, provider: 0, remember: false });
    expect(typeof tokens.access_token).toBe("string");
    expect(lastForm().slice(8)).toEqual([
      ["twoFactorToken", code],
      ["twoFactorProvider", "0"],
      ["twoFactorRemember", "0"],
    ]);
    expect(stored("totp@x.com")).toBeNull();
  });

  it("shows the server's text for a wrong code", async () => {
    const hash = await withAuthenticator("badcode@x.com");
    const wrong = String((Number(ctx.server.control.totpCode("badcode@x.com")) + 1) % 1_000_000).padStart(6, "0");
    await expect(requestPasswordToken("badcode@x.com", hash, { token: wrong, provider: 0, remember: false })).rejects.toThrow(
      /^Invalid TOTP code!/,
    );
  });

  it("by e-mail: the masked address, a requested code, then the login", async () => {
    const hash = await twoStepAccount("mail@x.com", (e) => ctx.server.control.setEmailTwoFactor(e, true));
    const demand = (await requestPasswordToken("mail@x.com", hash).catch((e: unknown) => e)) as TwoStepRequiredError;
    expect(demand.providers).toEqual([1]);
    expect(demand.providerData).toEqual({ "1": { Email: "ma**@x.com" } });
    await apiSendEmailLoginCode("mail@x.com", hash);
    const code = ctx.server.control.lastEmailCode("mail@x.com")!;
    const login = await logInFromNode(ctx.server.url, "mail@x.com", "correct horse battery", {
      token: code,
      provider: 1,
      remember: false,
    });
    expect(login.account.email).toBe("mail@x.com");
  });

  it("reads the providers from the provider object when no list comes", async () => {
    ctx.intercept = () => reply(400, { twoFactorProviders2: { "1": { email: "t***@x.com" }, "0": null } });
    await expect(requestPasswordToken("a@x.com", "h")).rejects.toMatchObject({ providers: [0, 1] });
  });

  it("remembers the device: a protected token, sent by itself next time", async () => {
    const hash = await withAuthenticator("remember@x.com");
    const code = ctx.server.control.totpCode("remember@x.com");
    const first = await requestPasswordToken("remember@x.com", hash, { token: code, provider: 0, remember: true });
    expect(lastForm().at(-1)).toEqual(["twoFactorRemember", "1"]);
    const token = first.TwoFactorToken!;
    expect(stored("remember@x.com")).toBe(await fakeProtection.protectText(token));

    const second = await requestPasswordToken("remember@x.com", hash);
    expect(lastForm()).toHaveLength(11);
    expect(lastForm().slice(8)).toEqual([
      ["twoFactorToken", token],
      ["twoFactorProvider", "5"],
      ["twoFactorRemember", "0"],
    ]);
    // The server renews the token on each such login; the new one replaces it.
    expect(stored("remember@x.com")).toBe(await fakeProtection.protectText(second.TwoFactorToken!));
  });

  it("keeps the remembered token when a successful reply grants none", async () => {
    const kept = await fakeProtection.protectText("kept-token");
    ctx.storage.setItem("qk.2fa.kept@x.com", kept);
    ctx.intercept = () => reply(200, { access_token: "a", refresh_token: "r" });
    await requestPasswordToken("kept@x.com", "h");
    expect(stored("kept@x.com")).toBe(kept);
  });

  it("drops a remembered token the server no longer accepts and asks for a code", async () => {
    const hash = await withAuthenticator("stale@x.com");
    ctx.storage.setItem("qk.2fa.stale@x.com", await fakeProtection.protectText("stale-token"));
    await expect(requestPasswordToken("stale@x.com", hash)).rejects.toBeInstanceOf(TwoStepRequiredError);
    expect(lastForm()[8]).toEqual(["twoFactorToken", "stale-token"]);
    expect(stored("stale@x.com")).toBeNull();
  });

  it("never sends the remembered token with a code, nor drops it on a demand then", async () => {
    const kept = await fakeProtection.protectText("kept-token");
    ctx.storage.setItem("qk.2fa.keep@x.com", kept);
    ctx.intercept = () => reply(400, { TwoFactorProviders: ["0"], TwoFactorProviders2: { "0": null } });
    await expect(requestPasswordToken("keep@x.com", "h", { token: "123456", provider: 0, remember: false })).rejects.toBeInstanceOf(
      TwoStepRequiredError,
    );
    expect(lastForm()[8]).toEqual(["twoFactorToken", "123456"]);
    expect(stored("keep@x.com")).toBe(kept);
  });

  it.each([
    ["a plain stored token is used and stored protected", "plain-token", "plain-token", "protected:"],
    ["a token that cannot be unprotected counts as absent", "protected:!!!", null, "protected:!!!"],
  ])("%s", async (_, storedValue, sentToken, storedAfter) => {
    const protection = {
      ...fakeProtection,
      unprotectText: async (t: string) => (t === "protected:!!!" ? Promise.reject(new Error("damaged")) : fakeProtection.unprotectText(t)),
    };
    setSecretProtection(protection);
    ctx.storage.setItem("qk.2fa.plain@x.com", storedValue);
    ctx.intercept = () => reply(200, { access_token: "a", refresh_token: "r" });
    await requestPasswordToken("plain@x.com", "h");
    expect(lastForm()[8]?.[1] ?? null).toBe(sentToken);
    expect(stored("plain@x.com")).toMatch(new RegExp(`^${storedAfter.replace(/[!]/g, "\\$&")}`));
  });

  it("keeps a granted token in memory only when it cannot be protected", async () => {
    setSecretProtection({ ...fakeProtection, protectText: () => Promise.reject(new Error("no secret service")) });
    ctx.intercept = () => reply(200, { access_token: "a", refresh_token: "r", TwoFactorToken: "granted" });
    await requestPasswordToken("memory@x.com", "h");
    expect(stored("memory@x.com")).toBeNull();
    expect(ctx.storage.writes.some(([, value]) => value.includes("granted"))).toBe(false);
    await requestPasswordToken("memory@x.com", "h");
    expect(lastForm()[8]).toEqual(["twoFactorToken", "granted"]);
  });
});

describe("registration, hint and e-mail code", () => {
  it("registers, and refuses the same address again with the server's text", async () => {
    await signUp(ctx, "twice@x.com");
    await expect(
      apiRegister({
        email: "twice@x.com",
        name: "T",
        masterPasswordHash: "h",
        masterPasswordHint: null,
        key: "2.a|b|c",
        kdf: 0,
        kdfIterations: 600000,
        kdfMemory: null,
        kdfParallelism: null,
        keys: { publicKey: "p", encryptedPrivateKey: "2.a|b|c" },
      }),
    ).rejects.toMatchObject({ message: "Registration not allowed or user already exists", status: 400 });
  });

  it("passes the server's answer to a hint request on", async () => {
    await expect(apiPasswordHint("a@x.com")).rejects.toThrow("This server is not configured to provide password hints.");
    ctx.server.control.setSettings({ mailEnabled: true });
    await expect(apiPasswordHint("a@x.com")).resolves.toBeUndefined();
    expect(ctx.sent.at(-1)).toMatchObject({ url: `${ctx.server.url}/api/accounts/password-hint`, body: '{"email":"a@x.com"}' });
  });
});
