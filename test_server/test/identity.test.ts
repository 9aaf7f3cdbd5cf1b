import { describe, expect, it } from "vitest";
import { call, errorOf, login, passwordForm, register, registerBody, useServer } from "./helpers.ts";

const ctx = useServer();

describe("pre-login", () => {
  it("answers the account's settings, and the defaults for an unknown e-mail", async () => {
    await register(ctx.server, "argon@x.com", { kdf: 1, kdfIterations: 3, kdfMemory: 64, kdfParallelism: 4 });
    const known = await call(ctx.server, "POST", "/identity/accounts/prelogin", { json: { email: "ARGON@x.com" } });
    expect(known.body).toMatchObject({ kdf: 1, kdfIterations: 3, kdfMemory: 64, kdfParallelism: 4 });
    expect(known.body.kdfSettings).toEqual({ kdfType: 1, iterations: 3, memory: 64, parallelism: 4 });
    const unknown = await call(ctx.server, "POST", "/identity/accounts/prelogin", { json: { email: "who@x.com" } });
    expect(unknown.status).toBe(200);
    expect(unknown.body).toMatchObject({ kdf: 0, kdfIterations: 600000, kdfMemory: null, kdfParallelism: null });
  });
});

describe("registration", () => {
  it.each([
    ["PBKDF2 below 100,000", { kdfIterations: 99999 }, "PBKDF2 KDF iterations must be at least 100000."],
    [
      "Argon2id with 0 iterations",
      { kdf: 1, kdfIterations: 0, kdfMemory: 64, kdfParallelism: 4 },
      "Argon2 KDF iterations must be at least 1.",
    ],
    [
      "Argon2id memory 14",
      { kdf: 1, kdfIterations: 3, kdfMemory: 14, kdfParallelism: 4 },
      "Argon2 memory must be between 15 MB and 1024 MB.",
    ],
    [
      "Argon2id memory 1025",
      { kdf: 1, kdfIterations: 3, kdfMemory: 1025, kdfParallelism: 4 },
      "Argon2 memory must be between 15 MB and 1024 MB.",
    ],
    [
      "Argon2id parallelism 17",
      { kdf: 1, kdfIterations: 3, kdfMemory: 64, kdfParallelism: 17 },
      "Argon2 parallelism must be between 1 and 16.",
    ],
    [
      "Argon2id parallelism 0",
      { kdf: 1, kdfIterations: 3, kdfMemory: 64, kdfParallelism: 0 },
      "Argon2 parallelism must be between 1 and 16.",
    ],
    ["a 51-character name", { name: "n".repeat(51) }, "The field Name must be a string with a maximum length of 50."],
    ["an e-mail without @", { email: "nobody.example.com" }, "User email nobody.example.com is not a valid email address"],
  ])("refuses %s", async (_case, overrides, message) => {
    const reply = await call(ctx.server, "POST", "/identity/accounts/register", { json: registerBody("r@x.com", overrides) });
    expect(reply.status).toBe(400);
    expect(reply.body).toEqual(errorOf(message));
  });

  it.each([
    ["PBKDF2 at 100,000", { kdfIterations: 100000 }],
    ["Argon2id at the edges", { kdf: 1, kdfIterations: 1, kdfMemory: 15, kdfParallelism: 16 }],
    ["a 50-character name", { name: "n".repeat(50) }],
  ])("accepts %s", async (_case, overrides) => {
    const reply = await call(ctx.server, "POST", "/identity/accounts/register", { json: registerBody("ok@x.com", overrides) });
    expect(reply.status).toBe(200);
  });

  it("lower-cases the e-mail, so the same address in capitals is taken", async () => {
    await register(ctx.server, "Case@X.com");
    const again = await call(ctx.server, "POST", "/identity/accounts/register", { json: registerBody("case@x.com") });
    expect(again.body).toEqual(errorOf("Registration not allowed or user already exists"));
    await login(ctx.server, "case@x.com", { password: "hash-of-Case@X.com" });
  });

  it("refuses everyone while sign-ups are off", async () => {
    ctx.server.control.setSettings({ signupsAllowed: false });
    const reply = await call(ctx.server, "POST", "/identity/accounts/register", { json: registerBody("late@x.com") });
    expect(reply.body.message).toBe("Registration not allowed or user already exists");
  });
});

describe("password hint", () => {
  const hint = (email: string) => call(ctx.server, "POST", "/api/accounts/password-hint", { json: { email } });

  it("trims the hint and follows the mail and display switches", async () => {
    await register(ctx.server, "h@x.com", { masterPasswordHint: "  the cat  " });
    await register(ctx.server, "blank@x.com", { masterPasswordHint: "   " });

    expect((await hint("h@x.com")).body.message).toBe("This server is not configured to provide password hints.");

    ctx.server.control.setSettings({ showPasswordHint: true });
    expect((await hint("h@x.com")).body).toEqual(errorOf("Your password hint is: the cat"));
    expect((await hint("blank@x.com")).body.message).toBe("Sorry, you have no password hint...");
    expect((await hint("nobody@x.com")).body.message).toBe("Sorry, you have no password hint...");

    ctx.server.control.setSettings({ mailEnabled: true });
    for (const email of ["h@x.com", "nobody@x.com"]) {
      const reply = await hint(email);
      expect(reply.status).toBe(200);
      expect(reply.text).toBe("");
    }
  });
});

describe("password grant", () => {
  it.each([
    ["client_id", "client_id"],
    ["password", "password"],
    ["scope", "scope"],
    ["username", "username"],
    ["deviceIdentifier", "device_identifier"],
    ["deviceName", "device_name"],
    ["deviceType", "device_type"],
  ])("without %s answers '%s cannot be blank'", async (field, label) => {
    await register(ctx.server, "f@x.com");
    const form: Record<string, string> = passwordForm("f@x.com");
    delete form[field];
    const reply = await call(ctx.server, "POST", "/identity/connect/token", { form });
    expect(reply.status).toBe(400);
    expect(reply.body.message).toBe(`${label} cannot be blank`);
  });

  it.each([
    ["an unknown e-mail", { username: "ghost@x.com" }, "Username or password is incorrect. Try again"],
    ["a wrong hash", { password: "wrong" }, "Username or password is incorrect. Try again"],
    ["another scope", { scope: "api" }, "Scope not supported"],
  ])("refuses %s", async (_case, extra, message) => {
    await register(ctx.server, "g@x.com");
    const reply = await call(ctx.server, "POST", "/identity/connect/token", { form: passwordForm("g@x.com", extra) });
    expect(reply.status).toBe(400);
    expect(reply.body).toEqual(errorOf(message));
  });

  it("answers the token members in their casing, Key included when set", async () => {
    await register(ctx.server, "t@x.com", { kdf: 1, kdfIterations: 3, kdfMemory: 64, kdfParallelism: 4 });
    const body = await login(ctx.server, " t@x.com ", { password: "hash-of-t@x.com" });
    expect(body).toMatchObject({
      expires_in: 7200,
      token_type: "Bearer",
      Key: "2.userkey|iv|mac",
      PrivateKey: "2.priv|iv|mac",
      Kdf: 1,
      KdfIterations: 3,
      KdfMemory: 64,
      KdfParallelism: 4,
      ResetMasterPassword: false,
      ForcePasswordReset: false,
      scope: "api offline_access",
    });
    expect(body).toHaveProperty("MasterPasswordPolicy");
    expect(body).toHaveProperty("UserDecryptionOptions");
    expect(body).not.toHaveProperty("TwoFactorToken");
    expect(typeof body.access_token).toBe("string");
    expect(typeof body.refresh_token).toBe("string");
  });
});

describe("login rate limit", () => {
  const attempt = (extra: Record<string, string> = {}) =>
    call(ctx.server, "POST", "/identity/connect/token", { form: passwordForm("rl@x.com", { password: "wrong", ...extra }) });

  it("allows a burst of 10, then one per 60 s per address, and spares refreshes", async () => {
    await register(ctx.server, "rl@x.com");
    const good = await login(ctx.server, "rl@x.com"); // 1
    for (let i = 0; i < 9; i++) expect((await attempt()).status).toBe(400); // 2..10
    const limited = await attempt();
    expect(limited.status).toBe(429);
    expect(limited.body).toEqual(errorOf("Too many login requests"));
    const emailCode = await call(ctx.server, "POST", "/api/two-factor/send-email-login", {
      json: { email: "rl@x.com", masterPasswordHash: "hash-of-rl@x.com" },
    });
    expect(emailCode.status).toBe(429);

    const refresh = await call(ctx.server, "POST", "/identity/connect/token", {
      form: { grant_type: "refresh_token", client_id: "desktop", refresh_token: good.refresh_token },
    });
    expect(refresh.status).toBe(200);

    ctx.server.control.advanceTime(59_000);
    expect((await attempt()).status).toBe(429);
    ctx.server.control.advanceTime(1_000);
    expect((await attempt()).status).toBe(400);
    expect((await attempt()).status).toBe(429);
  });

  it("counts per address and can be switched off", async () => {
    await register(ctx.server, "rl@x.com");
    for (let i = 0; i < 10; i++) await attempt();
    expect((await attempt()).status).toBe(429);
    const elsewhere = await call(ctx.server, "POST", "/identity/connect/token", {
      form: passwordForm("rl@x.com"),
      headers: { "X-Real-IP": "127.0.0.9" },
    });
    expect(elsewhere.status).toBe(200);
    ctx.server.control.setSettings({ rateLimit: false });
    for (let i = 0; i < 5; i++) expect((await attempt()).status).toBe(400);
  });
});
