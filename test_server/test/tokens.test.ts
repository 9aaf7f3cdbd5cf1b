import { describe, expect, it } from "vitest";
import { JWT_PAYLOAD, T0, account, call, login, register, useServer } from "./helpers.ts";

const ctx = useServer();

const refresh = (refreshToken: string) =>
  call(ctx.server, "POST", "/identity/connect/token", {
    form: { grant_type: "refresh_token", client_id: "desktop", refresh_token: refreshToken },
  });

const sync = (token: string) => call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token });

describe("access token", () => {
  it("carries the claims and lives two hours", async () => {
    await register(ctx.server, "jwt@x.com");
    const tokens = await login(ctx.server, "jwt@x.com");
    const [head] = tokens.access_token.split(".");
    expect(JSON.parse(Buffer.from(head, "base64url").toString())).toMatchObject({ alg: "HS256" });
    const claims = JWT_PAYLOAD(tokens.access_token);
    expect(claims).toMatchObject({ nbf: T0 / 1000, exp: T0 / 1000 + 7200, email: "jwt@x.com", name: "Tess" });
    for (const claim of ["iss", "sub", "email_verified", "premium", "sstamp", "device", "devicetype", "client_id", "scope", "amr"]) {
      expect(claims).toHaveProperty(claim);
    }
  });

  it("is accepted up to 30 s after exp and refused after", async () => {
    const token = await account(ctx.server, "exp@x.com");
    ctx.server.control.advanceTime((7200 + 30) * 1000);
    expect((await sync(token)).status).toBe(200);
    ctx.server.control.advanceTime(1000);
    expect((await sync(token)).status).toBe(401);
  });

  it("follows the token lifetime switch", async () => {
    ctx.server.control.setTokenLifetime(60);
    await register(ctx.server, "short@x.com");
    const tokens = await login(ctx.server, "short@x.com");
    expect(tokens.expires_in).toBe(60);
    ctx.server.control.advanceTime(91_000);
    expect((await sync(tokens.access_token)).status).toBe(401);
  });

  it("is refused with 401 once its device is gone", async () => {
    const token = await account(ctx.server, "dev@x.com");
    ctx.server.app.store.devices.clear();
    expect((await sync(token)).status).toBe(401);
  });
});

describe("refresh", () => {
  it("is not single-use and answers a working pair each time", async () => {
    await register(ctx.server, "r@x.com");
    const first = await login(ctx.server, "r@x.com");
    for (let i = 0; i < 2; i++) {
      const reply = await refresh(first.refresh_token);
      expect(reply.status).toBe(200);
      expect(reply.body.token_type).toBe("Bearer");
      expect((await sync(reply.body.access_token)).status).toBe(200);
      expect(typeof reply.body.refresh_token).toBe("string");
    }
    expect(ctx.server.control.refreshCount).toBe(2);
  });

  it("answers only a new pair and its terms; every earlier refresh token stays valid", async () => {
    await register(ctx.server, "rot@x.com");
    const first = await login(ctx.server, "rot@x.com");
    const second = await refresh(first.refresh_token);
    expect(Object.keys(second.body).sort()).toEqual(["access_token", "expires_in", "refresh_token", "scope", "token_type"]);
    expect(second.body).toMatchObject({ expires_in: 7200, token_type: "Bearer", scope: "api offline_access" });
    expect(second.body.refresh_token).not.toBe(first.refresh_token);
    const third = await refresh(second.body.refresh_token);
    expect(third.body.refresh_token).not.toBe(second.body.refresh_token);
    for (const token of [first.refresh_token, second.body.refresh_token, third.body.refresh_token]) {
      expect((await refresh(token)).status).toBe(200);
    }
  });

  it("is refused with only invalid_grant for an unknown token", async () => {
    const reply = await refresh("nonsense");
    expect(reply.status).toBe(400);
    expect(reply.body).toEqual({ error: "invalid_grant" });
  });

  it("dies with the security stamp when the master password changes, like every old access token", async () => {
    await register(ctx.server, "pw@x.com");
    const a = await login(ctx.server, "pw@x.com");
    const b = await login(ctx.server, "pw@x.com", { deviceIdentifier: "second-device" });
    const change = await call(ctx.server, "POST", "/api/accounts/password", {
      token: a.access_token,
      json: { masterPasswordHash: "hash-of-pw@x.com", newMasterPasswordHash: "new-hash", masterPasswordHint: null, key: "2.newkey" },
    });
    expect(change.status).toBe(200);
    expect(change.text).toBe("");
    for (const tokens of [a, b]) {
      expect((await sync(tokens.access_token)).status).toBe(401);
      expect((await refresh(tokens.refresh_token)).body).toEqual({ error: "invalid_grant" });
    }
    const again = await login(ctx.server, "pw@x.com", { password: "new-hash" });
    expect(again.Key).toBe("2.newkey");
  });

  it("refuses a password change with the wrong current hash", async () => {
    const token = await account(ctx.server, "pw2@x.com");
    const change = await call(ctx.server, "POST", "/api/accounts/password", {
      token,
      json: { masterPasswordHash: "wrong", newMasterPasswordHash: "n", masterPasswordHint: null, key: "k" },
    });
    expect(change.body.message).toBe("Invalid password");
    expect((await sync(token)).status).toBe(200);
  });
});

describe("test switches for sessions", () => {
  it.each([
    ["invalid_grant", 400, { error: "invalid_grant" }],
    ["server_error", 500, expect.objectContaining({ message: "Internal server error" })],
  ] as const)("can make the refresh fail with %s", async (mode, status, body) => {
    await register(ctx.server, "f@x.com");
    const tokens = await login(ctx.server, "f@x.com");
    ctx.server.control.failRefresh(mode);
    const reply = await refresh(tokens.refresh_token);
    expect(reply.status).toBe(status);
    expect(reply.body).toEqual(body);
    ctx.server.control.failRefresh("none");
    expect((await refresh(tokens.refresh_token)).status).toBe(200);
  });

  it("forces 401 on the next N authenticated requests before any handler runs", async () => {
    const token = await account(ctx.server, "f401@x.com");
    ctx.server.control.force401(2);
    const refused = await call(ctx.server, "POST", "/api/folders", { token, json: { name: "2.f" } });
    expect(refused.status).toBe(401);
    expect((await sync(token)).status).toBe(401);
    const synced = await sync(token);
    expect(synced.status).toBe(200);
    expect(synced.body.folders).toEqual([]);
  });
});

describe("account", () => {
  it("changes only the name through the profile and deletes itself with the right hash", async () => {
    const token = await account(ctx.server, "me@x.com");
    const tooLong = await call(ctx.server, "PUT", "/api/accounts/profile", {
      token,
      json: { culture: "en-US", name: "n".repeat(51), masterPasswordHint: null },
    });
    expect(tooLong.body.message).toBe("The field Name must be a string with a maximum length of 50.");
    const renamed = await call(ctx.server, "PUT", "/api/accounts/profile", {
      token,
      json: { culture: "en-US", name: "Renamed", masterPasswordHint: "ignored" },
    });
    expect(renamed.body).toMatchObject({ name: "Renamed", email: "me@x.com", object: "profile" });
    expect(renamed.body).not.toHaveProperty("masterPasswordHint");

    const wrong = await call(ctx.server, "DELETE", "/api/accounts", { token, json: { masterPasswordHash: "nope" } });
    expect(wrong.body.message).toBe("Invalid password");
    const gone = await call(ctx.server, "DELETE", "/api/accounts", { token, json: { masterPasswordHash: "hash-of-me@x.com" } });
    expect(gone.status).toBe(200);
    expect((await sync(token)).status).toBe(401);
  });
});
