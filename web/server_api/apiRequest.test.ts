import { describe, expect, it } from "vitest";
import { ApiError } from "./apiError";
import { apiRequest } from "./apiRequest";
import { refreshAccessToken } from "./refreshAccessToken";
import { recordOf } from "./replyShape";
import { NOT_A_SERVER_PATH } from "./serverUrl";
import { deferred, fakeJwt, formFields, reply, signUp, useClient } from "./test/harness";

const ctx = useClient();

const ANY_RECORD = recordOf({});
const sync = () => apiRequest("GET", "/api/sync?excludeDomains=true", ANY_RECORD);
const refreshesSent = () => ctx.sent.filter((r) => r.url.endsWith("/identity/connect/token"));

describe("request headers", () => {
  it("sends Accept, the client headers, the caller's headers, the bearer token and the JSON type in order", async () => {
    await signUp(ctx, "order@x.com");
    ctx.sent = [];
    await apiRequest("PUT", "/api/accounts/profile", ANY_RECORD, {
      headers: { "X-Extra": "1", accept: "text/plain" },
      body: { culture: "en-US", name: "Tess", masterPasswordHint: null },
    });
    const [sent] = ctx.sent;
    expect(Object.keys(sent.headers)).toEqual([
      "Bitwarden-Client-Name",
      "Bitwarden-Client-Version",
      "Device-Type",
      "X-Extra",
      "accept",
      "Authorization",
      "Content-Type",
    ]);
    expect(sent.headers).toMatchObject({
      accept: "text/plain",
      "Bitwarden-Client-Name": "web",
      "Device-Type": "9",
      Authorization: `Bearer ${ctx.tokens.get()!.accessToken}`,
      "Content-Type": "application/json; charset=utf-8",
    });
    expect(sent.body).toBe('{"culture":"en-US","name":"Tess","masterPasswordHint":null}');
  });

  it("refuses an authenticated request without tokens before sending anything", async () => {
    const error = await sync().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ message: "Not logged in", status: 401, body: null });
    expect(ctx.sent).toEqual([]);
  });

  it("sends no token and never refreshes with auth off, even on 401", async () => {
    await signUp(ctx, "noauth@x.com");
    ctx.sent = [];
    ctx.intercept = () => reply(401, { message: "nope" });
    await expect(apiRequest("GET", "/api/config", ANY_RECORD, { auth: false })).rejects.toMatchObject({ status: 401, message: "nope" });
    expect(ctx.sent).toHaveLength(1);
    expect(ctx.sent[0].headers.Authorization).toBeUndefined();
  });

  it.each([
    ["an address on another origin", "http://127.0.0.1:1/elsewhere", "http://127.0.0.1:1/elsewhere", false],
    ["a path on the server", "/api/sync", "<base>/api/sync", true],
    ["an absolute address on the server", "<base>/api/sync", "<base>/api/sync", true],
  ])("%s", async (_, path, expectedUrl, withToken) => {
    await signUp(ctx, "origin@x.com");
    ctx.sent = [];
    ctx.intercept = () => reply(200, {});
    const base = ctx.server.url;
    await apiRequest("GET", path.replace("<base>", base), ANY_RECORD);
    expect(ctx.sent[0].url).toBe(expectedUrl.replace("<base>", base));
    expect(ctx.sent[0].headers.Authorization !== undefined).toBe(withToken);
  });

  it.each([
    ["userinfo that names another host", "@127.0.0.2:1/userinfo"],
    ["a path that merely starts with http", "httpdocs/x"],
    ["a path of no slash", "api/sync"],
    ["another host without a scheme", "//127.0.0.2:1/x"],
    ["a backslash the URL parser turns around", "/\\127.0.0.2:1/x"],
    ["a file address", "file:///etc/passwd"],
    ["an unknown scheme", "javascript:alert(1)"],
    ["a query alone", "?next=1"],
  ])("refuses %s before any request", async (_, path) => {
    await signUp(ctx, "refused@x.com");
    ctx.sent = [];
    await expect(apiRequest("GET", path, ANY_RECORD)).rejects.toThrow(NOT_A_SERVER_PATH);
    expect(ctx.sent).toEqual([]);
  });
});

describe("refresh before expiry", () => {
  it.each([
    [299, 1],
    [301, 0],
  ])("a token with %i s left causes %i refreshes", async (seconds, refreshes) => {
    ctx.server.control.setTokenLifetime(seconds);
    await signUp(ctx, `left${seconds}@x.com`);
    await sync();
    expect(ctx.server.control.refreshCount).toBe(refreshes);
  });

  it("refreshes before every request when the token has no expiry", async () => {
    await signUp(ctx, "noexp@x.com");
    ctx.tokens.signIn("active", { accessToken: fakeJwt({ sub: "x" }), refreshToken: ctx.tokens.get()!.refreshToken });
    await sync();
    ctx.tokens.signIn("active", { accessToken: "garbage", refreshToken: ctx.tokens.get()!.refreshToken });
    await sync();
    expect(ctx.server.control.refreshCount).toBe(2);
  });

  it("sends the refresh grant's form in order and keeps the old refresh token when none comes back", async () => {
    ctx.tokens.signIn("active", { accessToken: fakeJwt({ sub: "u1" }), refreshToken: "old-refresh" });
    ctx.intercept = (url) => (url.endsWith("/identity/connect/token") ? reply(200, { access_token: "new-access" }) : reply(200, {}));
    await refreshAccessToken();
    const [sent] = refreshesSent();
    expect(sent.headers["Content-Type"]).toBe("application/x-www-form-urlencoded; charset=utf-8");
    expect(formFields(String(sent.body))).toEqual([
      ["grant_type", "refresh_token"],
      ["client_id", "web"],
      ["refresh_token", "old-refresh"],
    ]);
    expect(ctx.tokens.get()).toEqual({ accessToken: "new-access", refreshToken: "old-refresh" });
    expect(ctx.tokens.sets[0].owner).toEqual({ userId: "u1", refreshToken: "old-refresh" });
  });

  it("shares one refresh among five concurrent callers", async () => {
    ctx.server.control.setTokenLifetime(60);
    await signUp(ctx, "five@x.com");
    const replies = await Promise.all([sync(), sync(), sync(), sync(), sync()]);
    expect(replies.every((r) => (r as { object: string }).object === "sync")).toBe(true);
    expect(ctx.server.control.refreshCount).toBe(1);
    expect(ctx.tokens.sets).toHaveLength(1);
  });
});

describe("401 answers", () => {
  it("are retried exactly once after a refresh", async () => {
    await signUp(ctx, "retry@x.com");
    ctx.server.control.force401(1);
    ctx.sent = [];
    await sync();
    expect(ctx.server.control.refreshCount).toBe(1);
    const syncs = ctx.sent.filter((r) => r.url.includes("/api/sync"));
    expect(syncs).toHaveLength(2);
    expect(syncs[1].headers.Authorization).toBe(`Bearer ${ctx.tokens.get()!.accessToken}`);
  });

  it("give the error after the one retry", async () => {
    await signUp(ctx, "twice@x.com");
    ctx.server.control.force401(2);
    ctx.sent = [];
    await expect(sync()).rejects.toMatchObject({ status: 401, message: "Request failed (401)" });
    expect(ctx.sent.filter((r) => r.url.includes("/api/sync"))).toHaveLength(2);
    expect(ctx.tokens.failures).toEqual([]);
  });
});

describe("refused refresh", () => {
  it("tells the store once and fails every waiting request", async () => {
    ctx.server.control.setTokenLifetime(60);
    const { account } = await signUp(ctx, "refused@x.com");
    ctx.server.control.failRefresh("invalid_grant");
    const results = await Promise.allSettled([sync(), sync(), sync(), sync(), sync()]);
    for (const result of results) {
      expect(result).toMatchObject({ status: "rejected", reason: { message: "Session expired", status: 400 } });
    }
    expect(ctx.tokens.failures).toEqual([{ userId: account.userId, refreshToken: account.tokens.refreshToken }]);
    expect(ctx.server.control.requests().filter((r) => r.path.startsWith("/api/"))).toEqual([]);
  });

  it("ends the session on a 401 answer too", async () => {
    ctx.tokens.signIn("active", { accessToken: fakeJwt({ sub: "u1" }), refreshToken: "r1" });
    ctx.intercept = () => reply(401, {});
    await expect(sync()).rejects.toMatchObject({ status: 401, message: "Session expired" });
    expect(ctx.tokens.failures).toHaveLength(1);
  });

  it.each([
    ["a server error", () => reply(500, { message: "Internal server error" }), "Internal server error"],
    ["a rate limit", () => reply(429, "Too many requests"), "Request failed (429)"],
    ["another 400", () => reply(400, { error: "invalid_client" }), "Request failed (400)"],
    ["a lost connection", () => Promise.reject(new TypeError("fetch failed")), "fetch failed"],
  ])("keeps the session after %s", async (_, answer, message) => {
    ctx.tokens.signIn("active", { accessToken: fakeJwt({ sub: "u1" }), refreshToken: "r1" });
    ctx.intercept = (url) => (url.endsWith("/identity/connect/token") ? answer() : reply(200, {}));
    await expect(sync()).rejects.toThrow(message);
    expect(ctx.tokens.failures).toEqual([]);
    expect(ctx.tokens.get()).toEqual({ accessToken: expect.any(String), refreshToken: "r1" });
  });

  it("of the real server's error shape keeps the session and shows its text", async () => {
    ctx.server.control.setTokenLifetime(60);
    await signUp(ctx, "fivehundred@x.com");
    ctx.server.control.failRefresh("server_error");
    await expect(sync()).rejects.toMatchObject({ status: 500, message: "Internal server error" });
    expect(ctx.tokens.failures).toEqual([]);
  });
});

describe("a refresh belongs to the account that started it", () => {
  async function twoAccountsWithHeldRefresh() {
    ctx.server.control.setTokenLifetime(60);
    const first = await signUp(ctx, "first@x.com", "pw one", "first");
    await signUp(ctx, "second@x.com", "pw two", "second");
    ctx.tokens.active = "first";
    const held = deferred<void>();
    ctx.intercept = (url) => (url.endsWith("/identity/connect/token") ? held.promise.then(() => null as never) : null);
    return { first, held };
  }

  it("writes its tokens to that account only", async () => {
    const { first, held } = await twoAccountsWithHeldRefresh();
    const secondBefore = { ...ctx.tokens.accounts.get("second")! };
    ctx.intercept = (url) =>
      url.endsWith("/identity/connect/token")
        ? held.promise.then(() => reply(200, { access_token: "fresh-for-first", refresh_token: "r-fresh" }))
        : reply(200, {});
    const request = sync();
    ctx.tokens.active = "second";
    held.resolve();
    await request;
    expect(ctx.tokens.sets).toEqual([
      {
        tokens: { accessToken: "fresh-for-first", refreshToken: "r-fresh" },
        owner: { userId: first.account.userId, refreshToken: first.account.tokens.refreshToken },
      },
    ]);
    expect(ctx.tokens.accounts.get("first")).toEqual({ accessToken: "fresh-for-first", refreshToken: "r-fresh" });
    expect(ctx.tokens.accounts.get("second")).toEqual(secondBefore);
    // The request itself went out with the account it was made for.
    expect(ctx.sent.at(-1)!.headers.Authorization).toBe("Bearer fresh-for-first");
  });

  it("logs out only that account when refused", async () => {
    const { first, held } = await twoAccountsWithHeldRefresh();
    ctx.intercept = (url) =>
      url.endsWith("/identity/connect/token") ? held.promise.then(() => reply(400, { error: "invalid_grant" })) : null;
    const request = sync().catch((e: unknown) => e);
    ctx.tokens.active = "second";
    held.resolve();
    expect(await request).toMatchObject({ message: "Session expired" });
    expect(ctx.tokens.failures).toEqual([{ userId: first.account.userId, refreshToken: first.account.tokens.refreshToken }]);
    expect([...ctx.tokens.accounts.keys()]).toEqual(["second"]);
  });
});

describe("failed replies", () => {
  it.each([
    ["validation texts", 400, { validationErrors: { Name: ["Name is too long"] } }, "Name is too long"],
    ["an HTML error page", 502, "<html><body>Bad Gateway</body></html>", "Request failed (502)"],
    ["an empty reply", 404, null, "Request failed (404)"],
  ])("%s", async (_, status, body, message) => {
    ctx.intercept = () => reply(status, body);
    const error = await apiRequest("GET", "/api/config", ANY_RECORD, { auth: false }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status, message, body });
  });

  it("pass a transport failure through unchanged", async () => {
    const failure = new TypeError("connect ECONNREFUSED");
    ctx.intercept = () => Promise.reject(failure);
    await expect(apiRequest("GET", "/api/config", ANY_RECORD, { auth: false })).rejects.toBe(failure);
  });
});
