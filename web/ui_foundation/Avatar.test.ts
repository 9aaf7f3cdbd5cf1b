import { describe, expect, it } from "vitest";
import { avatarColor, colorFromEmail, initials, isCssColor } from "./Avatar";

describe("initials", () => {
  it.each([
    ["  Ada   Lovelace ", "zz@example.com", "AL"],
    ["ada", "zz@example.com", "A"],
    ["", "john.smith@example.com", "JS"],
    ["", "alice@example.com", "AE"],
    ["", "___", "?"],
    ["", "", "?"],
    ["élodie durand", "", "ÉD"],
    ["   ", "bob_ross@x.org", "BR"],
  ])("(%j, %j) -> %s", (name, email, expected) => {
    expect(initials(name, email)).toBe(expected);
  });
});

describe("avatar colour", () => {
  it.each([
    ["abc", "hsl(234 55% 45%)"],
    ["", "hsl(0 55% 45%)"],
    ["abcdefghijklmnop", "hsl(232 55% 45%)"],
  ])("from %j", (email, colour) => {
    expect(colorFromEmail(email)).toBe(colour);
  });

  it("hashes a character above U+FFFF by its leading surrogate", () => {
    expect(colorFromEmail("\u{1F600}")).toBe(colorFromEmail("\uD83D"));
  });

  it("uses the profile's colour whatever the e-mail", () => {
    expect(avatarColor("abc", "#ff8800")).toBe("#ff8800");
    expect(avatarColor("other", "#ff8800")).toBe("#ff8800");
  });

  it.each(["", "red; background-image: url(x)", "url(https://x/y.png)", "var(--primary)", "expression(alert(1))", "#12345"])(
    "ignores a server colour that is not a colour: %j",
    (bad) => {
      expect(isCssColor(bad)).toBe(false);
      expect(avatarColor("abc", bad)).toBe("hsl(234 55% 45%)");
    },
  );

  it.each(["#abc", "#aabbcc", "#aabbccdd", "rgb(1, 2, 3)", "hsl(120 50% 50%)"])("accepts %j", (good) => {
    expect(isCssColor(good)).toBe(true);
  });
});
