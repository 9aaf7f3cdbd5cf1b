import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { account, call, errorOf, loginCipher, useServer } from "./helpers.ts";

const ctx = useServer();

describe("error shapes", () => {
  it.each([
    ["unknown /api route", "GET", "/api/no-such-thing", 404, "Not Found"],
    ["unknown method on a known path", "PATCH", "/api/sync", 404, "Not Found"],
    ["no token", "GET", "/api/sync", 401, "Unauthorized"],
  ])("%s answers the framework shape", async (_case, method, path, status, reason) => {
    const reply = await call(ctx.server, method, path);
    expect(reply.status).toBe(status);
    expect(reply.body).toEqual({ error: { code: status, reason, description: expect.any(String) } });
  });

  it.each([
    ["a garbage token", "Bearer not.a.token"],
    ["a token signed by someone else", `Bearer ${["eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9", "e30", "c2lnbmF0dXJl"].join(".")}`],
    ["no Bearer prefix", "abc"],
  ])("%s is a 401", async (_case, authorization) => {
    const reply = await call(ctx.server, "GET", "/api/sync", { headers: { Authorization: authorization } });
    expect(reply.status).toBe(401);
    expect(reply.body.error.reason).toBe("Unauthorized");
  });

  it("a JSON body of the wrong shape is a 422 of the framework shape; bad syntax a 400", async () => {
    const token = await account(ctx.server, "shape@x.com");
    const wrongType = await call(ctx.server, "POST", "/api/folders", { token, json: { name: 5 } });
    expect(wrongType.status).toBe(422);
    expect(wrongType.body.error.code).toBe(422);
    const missing = await call(ctx.server, "POST", "/api/folders", { token, json: {} });
    expect(missing.status).toBe(422);
    const syntax = await call(ctx.server, "POST", "/api/folders", { token, raw: "{nope", headers: { "Content-Type": "application/json" } });
    expect(syntax.status).toBe(400);
    expect(syntax.body.error.code).toBe(400);
  });

  it("a handler's refusal is the ordinary error body", async () => {
    const token = await account(ctx.server, "refuse@x.com");
    const reply = await call(ctx.server, "PUT", "/api/folders/nope", { token, json: { name: "2.x" } });
    expect(reply.status).toBe(400);
    expect(reply.body).toEqual(errorOf("Invalid folder"));
  });

  it("a success with nothing to return is 200 with an empty body", async () => {
    const token = await account(ctx.server, "empty@x.com");
    const folder = await call(ctx.server, "POST", "/api/folders", { token, json: { name: "2.f" } });
    const reply = await call(ctx.server, "DELETE", `/api/folders/${folder.body.id}`, { token });
    expect(reply.status).toBe(200);
    expect(reply.text).toBe("");
  });

  it("dates carry microseconds in UTC", async () => {
    const token = await account(ctx.server, "dates@x.com");
    const cipher = await call(ctx.server, "POST", "/api/ciphers", { token, json: loginCipher() });
    expect(cipher.body.revisionDate).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$/);
    expect(cipher.body.revisionDate).toBe("2025-03-01T12:00:00.000000Z");
  });
});

describe("server information", () => {
  it("config carries the API version and version is a JSON string", async () => {
    const config = await call(ctx.server, "GET", "/api/config");
    expect(config.body.version).toMatch(/^\d{4}\.\d+\.\d+$/);
    const version = await call(ctx.server, "GET", "/api/version");
    expect(typeof version.body).toBe("string");
    expect(version.headers.get("content-type")).toContain("application/json");
  });

  it("icons answer a PNG for any host", async () => {
    const res = await fetch(`${ctx.server.url}/icons/no-such-site.example/icon.png`);
    expect(res.status).toBe(200);
    expect(res.headers.get("content-type")).toBe("image/png");
    const bytes = Buffer.from(await res.arrayBuffer());
    expect(bytes.subarray(1, 4).toString()).toBe("PNG");
  });
});

describe("breached-password range", () => {
  it("answers SUFFIX:COUNT lines for the configured passwords under their prefix only", async () => {
    ctx.server.control.setBreachedPasswords([
      { password: "password", count: 42 },
      { sha1: "0000011111222223333344444555556666677777", count: 3 },
    ]);
    const sha1 = createHash("sha1").update("password").digest("hex").toUpperCase();
    const hit = await call(ctx.server, "GET", `/range/${sha1.slice(0, 5).toLowerCase()}`);
    expect(hit.status).toBe(200);
    expect(hit.text.split("\r\n")).toEqual([`${sha1.slice(5)}:42`]);
    const miss = await call(ctx.server, "GET", "/range/FFFFF");
    expect(miss.text).toBe("");
  });
});
