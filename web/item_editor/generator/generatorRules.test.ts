import { describe, expect, it } from "vitest";
import { DEFAULT_SETTINGS } from "../../app_state/settings";
import { DEFAULT_PASSWORD_OPTIONS } from "../../generators";
import { characterClassPatch, generateValue, lockedClass, offeredModes, startingMode } from "./generatorRules";

describe("generator modes", () => {
  it.each([
    [undefined, "username", "username", ["password", "passphrase", "username"]],
    ["password", "username", "password", ["password", "passphrase"]],
    ["password", "passphrase", "passphrase", ["password", "passphrase"]],
    ["username", "passphrase", "username", ["username"]],
  ] as const)("only %j with %j saved starts in %j", (only, saved, mode, offered) => {
    expect(startingMode(only, saved)).toBe(mode);
    expect(offeredModes(only)).toEqual(offered);
  });
});

describe("character classes", () => {
  it("locks the last class on", () => {
    expect(lockedClass({ ...DEFAULT_PASSWORD_OPTIONS, uppercase: false, numbers: false, special: false })).toBe("lowercase");
    expect(lockedClass(DEFAULT_PASSWORD_OPTIONS)).toBeNull();
  });

  it.each([
    ["numbers", false, { minNumbers: 3 }, { numbers: false, minNumbers: 0 }],
    ["numbers", true, { minNumbers: 0 }, { numbers: true, minNumbers: 1 }],
    ["numbers", true, { minNumbers: 4 }, { numbers: true, minNumbers: 4 }],
    ["special", true, { minSpecial: 0 }, { special: true, minSpecial: 1 }],
    ["special", false, { minSpecial: 2 }, { special: false, minSpecial: 0 }],
    ["uppercase", false, {}, { uppercase: false }],
  ] as const)("%s turned %s", (name, on, start, patch) => {
    expect(characterClassPatch({ ...DEFAULT_PASSWORD_OPTIONS, ...start }, name, on)).toEqual(patch);
  });
});

describe("the sub-address hint", () => {
  const generator = { ...DEFAULT_SETTINGS.generator, username: { ...DEFAULT_SETTINGS.generator.username, type: "subaddress" } };
  it("uses the account's address while the option has none, and gives nothing without either", () => {
    expect(generateValue("username", generator, "")).toBe("");
    expect(generateValue("username", generator, "me@example.com")).toMatch(/^me\+[A-Za-z0-9]{8}@example\.com$/);
    const own = { ...generator, username: { ...generator.username, email: "own@example.org" } };
    expect(generateValue("username", own, "me@example.com")).toMatch(/^own\+.{8}@example\.org$/);
  });
});
