import { describe, expect, it } from "vitest";
import { firstRoutePath } from "./firstRoute";

describe("firstRoutePath", () => {
  it.each([
    ["loggedOut", "", "/login"],
    ["loggedOut", "#/", "/login"],
    ["loggedOut", "#?x=1", "/login"],
    ["unlocked", "", "/vault"],
    ["unlocked", "#/", "/vault"],
    ["locked", "", null],
    // A page that already names a route leaves it to the route table.
    ["loggedOut", "#/register", null],
    ["loggedOut", "#/vault/abc", null],
    ["unlocked", "#/generator", null],
  ] as const)("%s at %j starts on %j", (status, hash, expected) => {
    expect(firstRoutePath(status, hash)).toBe(expected);
  });
});
