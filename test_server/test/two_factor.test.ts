import { describe, expect, it } from "vitest";
import { base32Decode, timeStep, totpForStep } from "../src/totp.ts";
import { T0, call, errorOf, passwordForm, register, useServer } from "./helpers.ts";

const ctx = useServer();
const SECRET = "JBSWY3DPEHPK3PXP";

const token = (email: string, extra: Record<string, string> = {}, headers: Record<string, string> = {}) =>
  call(ctx.server, "POST", "/identity/connect/token", { form: passwordForm(email, extra), headers });

const codeAt = (step: number) => totpForStep(base32Decode(SECRET)!, step);

describe("authenticator codes", () => {
  it("match RFC 6238's SHA-1 vector", () => {
    const secret = Buffer.from("12345678901234567890");
    expect(totpForStep(secret, timeStep(59_000))).toBe("287082");
    expect(totpForStep(secret, timeStep(1_111_111_109_000))).toBe("081804");
  });
});

describe("two-step demand", () => {
  it("lists the providers as strings with the masked address", async () => {
    await register(ctx.server, "tess@x.com");
    ctx.server.control.setAuthenticatorSecret("tess@x.com", SECRET);
    ctx.server.control.setEmailTwoFactor("tess@x.com", true);
    const reply = await token("tess@x.com");
    expect(reply.status).toBe(400);
    expect(reply.body).toEqual({
      error: "invalid_grant",
      error_description: "Two factor required.",
      TwoFactorProviders: ["0", "1"],
      TwoFactorProviders2: { "0": null, "1": { Email: "te**@x.com" } },
      MasterPasswordPolicy: { Object: "masterPasswordPolicy" },
    });
  });

  it.each([
    ["no version", {}, true],
    ["2025.4.9", { "Bitwarden-Client-Version": "2025.4.9" }, true],
    ["2025.5.0", { "Bitwarden-Client-Version": "2025.5.0" }, false],
  ])("with e-mail only, a client of %s gets a code sent by itself: %s", async (_case, headers, sent) => {
    await register(ctx.server, "mail@x.com");
    ctx.server.control.setEmailTwoFactor("mail@x.com", true);
    await token("mail@x.com", {}, headers);
    expect(ctx.server.control.lastEmailCode("mail@x.com") !== null).toBe(sent);
  });
});

describe("authenticator login", () => {
  it.each([
    ["the current step", 0, 200],
    ["one step back", -1, 200],
    ["one step ahead", 1, 200],
    ["two steps back", -2, 400],
    ["two steps ahead", 2, 400],
  ])("accepts a code of %s: %s", async (_case, offset, status) => {
    await register(ctx.server, "a@x.com");
    ctx.server.control.setAuthenticatorSecret("a@x.com", SECRET);
    const reply = await token("a@x.com", {
      twoFactorToken: codeAt(timeStep(T0) + offset),
      twoFactorProvider: "0",
      twoFactorRemember: "0",
    });
    expect(reply.status).toBe(status);
    if (status === 400) expect(reply.body.message).toMatch(/^Invalid TOTP code! /);
  });

  it("refuses a used step and any earlier one, as ordinary errors", async () => {
    await register(ctx.server, "b@x.com");
    ctx.server.control.setAuthenticatorSecret("b@x.com", SECRET);
    const step = timeStep(T0);
    const submit = (code: string) => token("b@x.com", { twoFactorToken: code, twoFactorProvider: "0", twoFactorRemember: "0" });
    expect((await submit(codeAt(step))).status).toBe(200);
    const replay = await submit(codeAt(step));
    expect(replay.status).toBe(400);
    expect(replay.body.object).toBe("error");
    expect(replay.body.message).toMatch(/^Invalid TOTP code! /);
    expect((await submit(codeAt(step - 1))).status).toBe(400);
    ctx.server.control.advanceTime(30_000);
    expect((await submit(ctx.server.control.totpCode("b@x.com"))).status).toBe(200);
  });
});

describe("e-mail login code", () => {
  const requestCode = (email: string, hash = `hash-of-${email}`) =>
    call(ctx.server, "POST", "/api/two-factor/send-email-login", { json: { email, masterPasswordHash: hash } });
  const submit = (email: string, code: string) => token(email, { twoFactorToken: code, twoFactorProvider: "1", twoFactorRemember: "0" });

  it("is sent on request with the right hash and is used up when correct", async () => {
    await register(ctx.server, "e@x.com");
    ctx.server.control.setEmailTwoFactor("e@x.com", true);
    expect((await requestCode("e@x.com", "wrong")).body).toEqual(errorOf("Username or password is incorrect. Try again"));
    const sent = await requestCode("e@x.com");
    expect(sent.status).toBe(200);
    const code = ctx.server.control.lastEmailCode("e@x.com")!;
    expect(code).toMatch(/^\d{6}$/);
    expect((await submit("e@x.com", code)).status).toBe(200);
    expect((await submit("e@x.com", code)).status).toBe(400);
  });

  it("expires after 600 s", async () => {
    await register(ctx.server, "e@x.com");
    ctx.server.control.setEmailTwoFactor("e@x.com", true);
    await requestCode("e@x.com");
    const code = ctx.server.control.lastEmailCode()!;
    ctx.server.control.advanceTime(600_001);
    const reply = await submit("e@x.com", code);
    expect(reply.body.message).toBe("Token has expired");
  });

  it("allows 3 tries: after the third wrong one the right code fails too", async () => {
    await register(ctx.server, "e@x.com");
    ctx.server.control.setEmailTwoFactor("e@x.com", true);
    await requestCode("e@x.com");
    const code = ctx.server.control.lastEmailCode()!;
    const wrong = code === "000000" ? "111111" : "000000";
    for (let i = 0; i < 2; i++) expect((await submit("e@x.com", wrong)).body.message).toMatch(/^Token is invalid!/);
    expect((await submit("e@x.com", code)).status).toBe(200);

    await requestCode("e@x.com");
    const next = ctx.server.control.lastEmailCode()!;
    const bad = next === "000000" ? "111111" : "000000";
    for (let i = 0; i < 3; i++) await submit("e@x.com", bad);
    expect((await submit("e@x.com", next)).status).toBe(400);
  });
});

describe("remember token", () => {
  /** Logs in with a code and twoFactorRemember 1; returns the remember token granted. */
  async function remembered(email: string): Promise<string> {
    await register(ctx.server, email);
    ctx.server.control.setAuthenticatorSecret(email, SECRET);
    const first = await token(email, {
      twoFactorToken: ctx.server.control.totpCode(email),
      twoFactorProvider: "0",
      twoFactorRemember: "1",
    });
    return first.body.TwoFactorToken;
  }

  it("is issued with twoFactorRemember 1, skips the code for this device for 30 days, and a wrong one is deleted", async () => {
    const first = await remembered("m@x.com");
    expect(typeof first).toBe("string");

    const withToken = (t: string, device?: string) =>
      token("m@x.com", {
        twoFactorToken: t,
        twoFactorProvider: "5",
        twoFactorRemember: "0",
        ...(device ? { deviceIdentifier: device } : {}),
      });
    const again = await withToken(first);
    expect(again.status).toBe(200);
    const renewed: string = again.body.TwoFactorToken;
    expect(typeof renewed).toBe("string");

    expect((await withToken(renewed, "another-device")).body.error_description).toBe("Two factor required.");

    ctx.server.control.advanceTime(30 * 24 * 3600 * 1000 + 1000);
    expect((await withToken(renewed)).body.error_description).toBe("Two factor required.");
  });

  it("a wrong token removes the stored one", async () => {
    const first = await remembered("w@x.com");
    const withToken = (t: string) => token("w@x.com", { twoFactorToken: t, twoFactorProvider: "5", twoFactorRemember: "0" });
    expect((await withToken("wrong")).body.TwoFactorProviders).toEqual(["0"]);
    expect((await withToken(first)).body.error_description).toBe("Two factor required.");
  });
});
