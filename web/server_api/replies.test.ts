import { afterEach, describe, expect, it } from "vitest";
import { errorMessageFrom, readReply } from "./apiError";
import { setClock } from "./clock";
import { decodeJwtClaims, tokenExpiresSoon } from "./jwt";
import { fakeJwt, reply } from "./test/harness";

describe("errorMessageFrom", () => {
  it.each([
    [
      "validation texts, first of the first non-empty list",
      { validationErrors: { a: [], b: ["first", "second"], c: ["third"] }, message: "m" },
      "first",
    ],
    ["capitalised validation texts", { ValidationErrors: { x: ["capital"] } }, "capital"],
    ["empty validation text is passed over", { validationErrors: { "": [""] }, message: "plain" }, "plain"],
    ["errorModel before message", { errorModel: { message: "model" }, message: "plain" }, "model"],
    ["ErrorModel.Message", { ErrorModel: { Message: "Model" }, Message: "Plain" }, "Model"],
    ["an empty message is passed over", { message: "", error_description: "desc" }, "desc"],
    ["a blank message gives the fallback", { message: "  \n " }, "fallback"],
    [
      "blank texts everywhere give the fallback",
      { validationErrors: { a: [" "] }, errorModel: { message: "" }, message: "\t" },
      "fallback",
    ],
    ["Message", { Message: "Upper" }, "Upper"],
    ["error_description", { error: "invalid_grant", error_description: "Bad grant" }, "Bad grant"],
    ["the real server's 401 shape", { error: { code: 401, reason: "Unauthorized", description: "x" } }, "fallback"],
    ["a JSON list", ["message"], "fallback"],
    ["plain text", "<html>Bad gateway</html>", "fallback"],
    ["nothing", null, "fallback"],
  ])("%s", (_, body, expected) => {
    expect(errorMessageFrom(body, "fallback")).toBe(expected);
  });
});

describe("a reply's body: parsed JSON, the raw text when it is not JSON, or null when empty", () => {
  it.each([
    ["", null],
    ['{"a":1}', { a: 1 }],
    ["<html>oops</html>", "<html>oops</html>"],
    ['"text"', "text"],
  ])("%j", async (text, parsed) => {
    expect((await readReply(await reply(200, text))).body).toEqual(parsed);
  });
});

describe("access-token claims and expiry", () => {
  const NOW = Date.parse("2025-03-01T12:00:00Z");
  afterEach(() => setClock(null));

  it("reads the payload without checking the signature", () => {
    expect(decodeJwtClaims(fakeJwt({ sub: "u1", email: "ä@x.com", exp: 5 }))).toEqual({ sub: "u1", email: "ä@x.com", exp: 5 });
  });

  it.each(["", "abc", "a.%%%.c", `a.${Buffer.from("[1]").toString("base64url")}.c`, `a.${Buffer.from("{").toString("base64url")}.c`])(
    "gives no claims for %j",
    (token) => {
      expect(decodeJwtClaims(token)).toEqual({});
    },
  );

  it.each([
    ["299 s left", fakeJwt({ exp: NOW / 1000 + 299 }), true],
    ["301 s left", fakeJwt({ exp: NOW / 1000 + 301 }), false],
    ["already expired", fakeJwt({ exp: NOW / 1000 - 10 }), true],
    ["no exp", fakeJwt({ sub: "u1" }), true],
    ["exp 0", fakeJwt({ exp: 0 }), true],
    ["undecodable", "not-a-token", true],
  ])("%s: refresh first is %s", (_, token, expected) => {
    setClock(() => NOW);
    expect(tokenExpiresSoon(token)).toBe(expected);
  });
});
