import { createHash } from "node:crypto";
import { describe, expect, it, vi } from "vitest";
import { breachedPasswordCount, breachedRange, PWNED_PASSWORDS_URL } from "./breachedPasswordCount";
import { downloadBytes } from "./downloadBytes";
import { standardFetch } from "./platformFetch";
import { siteIconUrl } from "./siteIconUrl";
import { reply, useClient } from "./test/harness";

const ctx = useClient();

const sha1 = (text: string) => createHash("sha1").update(text, "utf8").digest("hex");

describe("breachedPasswordCount", () => {
  const digest = sha1("password1");
  const suffix = digest.slice(5).toUpperCase();

  it.each([
    ["an upper-case line ending in a carriage return", `0018A45C4D1DEF81644B54AB7F969B88D65:1\r\n${suffix}:42\r\nFFFF:3`, digest, 42],
    ["a digest given in upper case", `${suffix}:7`, digest.toUpperCase(), 7],
    ["no matching line", "0018A45C4D1DEF81644B54AB7F969B88D65:1\n", digest, 0],
    ["an empty answer", "", digest, 0],
  ])("%s", async (_, body, hex, count) => {
    ctx.intercept = () => reply(200, body);
    expect(await breachedPasswordCount(hex)).toBe(count);
    expect(ctx.sent).toEqual([
      { url: `${PWNED_PASSWORDS_URL}/range/${digest.slice(0, 5).toUpperCase()}`, method: "GET", headers: {}, body: undefined },
    ]);
  });

  it("fails when the service answers an error", async () => {
    ctx.intercept = () => reply(503, "down");
    await expect(breachedPasswordCount(digest)).rejects.toThrow("Could not reach Have I Been Pwned");
  });

  it("finds a password the range service knows", async () => {
    ctx.server.control.setBreachedPasswords([{ password: "hunter2", count: 1234 }]);
    ctx.intercept = (url, request) => standardFetch(url.replace(PWNED_PASSWORDS_URL, ctx.server.url), request);
    expect(await breachedPasswordCount(sha1("hunter2"))).toBe(1234);
    expect(await breachedPasswordCount(sha1("not in any breach"))).toBe(0);
  });
});

describe("breachedRange", () => {
  it("asks for the prefix in upper case and reads every line, the first of a repeated suffix counting", async () => {
    ctx.intercept = () => reply(200, "0018a45c4d1def81644b54ab7f969b88d65:1\r\nFFFF:3\nffff:9\nBAD\n\n");
    expect([...(await breachedRange("5baa6"))]).toEqual([
      ["0018A45C4D1DEF81644B54AB7F969B88D65", 1],
      ["FFFF", 3],
      ["BAD", 0],
    ]);
    expect(ctx.sent.map(({ url }) => url)).toEqual([`${PWNED_PASSWORDS_URL}/range/5BAA6`]);
  });

  it("fails when the service answers an error", async () => {
    ctx.intercept = () => reply(429, "slow down");
    await expect(breachedRange("5BAA6")).rejects.toThrow("Could not reach Have I Been Pwned");
  });
});

describe("siteIconUrl", () => {
  it.each([
    ["https://Example.COM:8443/login", "<base>/icons/example.com/icon.png"],
    ["accounts.example.org/path", "<base>/icons/accounts.example.org/icon.png"],
    ["https://bücher.de", "<base>/icons/xn--bcher-kva.de/icon.png"],
    ["http://localhost:8080", null],
    ["intranet", null],
    ["https://[::1]/", null],
    ["not an address at all", null],
    ["", null],
  ])("%j", (uri, expected) => {
    expect(siteIconUrl(uri)).toBe(expected?.replace("<base>", ctx.server.url) ?? null);
  });
});

describe("an answer refused without reading it", () => {
  it.each([
    ["a failed download", () => downloadBytes("https://files.example/a?token=t", 100), "Download failed (404)"],
    ["a failed breach lookup", () => breachedPasswordCount("0".repeat(40)), "Could not reach Have I Been Pwned"],
  ])("releases its body: %s", async (_case, run, message) => {
    const discard = vi.fn();
    ctx.intercept = async () => ({ ...(await reply(404, "<html>gone</html>")), discard });
    await expect(run()).rejects.toThrow(message);
    expect(discard).toHaveBeenCalledTimes(1);
  });
});
