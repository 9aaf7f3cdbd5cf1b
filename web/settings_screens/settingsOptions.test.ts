import { describe, expect, it } from "vitest";
import { masterPasswordChangeError, pinError } from "./passwordChecks";
import {
  CLEAR_CLIPBOARD_OPTIONS,
  capitalized,
  optionFromKey,
  optionKey,
  URI_MATCH_OPTIONS,
  VAULT_TIMEOUT_OPTIONS,
} from "./settingsOptions";

const table = (options: readonly { value: unknown; label: string }[]) => options.map(({ value, label }) => `${value}=${label}`);

describe("setting choices", () => {
  it("offer the time-outs, clipboard delays and URI match modes in their order with the values stored", () => {
    expect(table(VAULT_TIMEOUT_OPTIONS)).toEqual([
      "0=Immediately",
      "1=1 minute",
      "5=5 minutes",
      "15=15 minutes",
      "30=30 minutes",
      "60=1 hour",
      "240=4 hours",
      "-1=On app restart",
      "-2=Never",
    ]);
    expect(table(CLEAR_CLIPBOARD_OPTIONS)).toEqual([
      "0=Never",
      "10=10 seconds",
      "20=20 seconds",
      "30=30 seconds",
      "60=1 minute",
      "120=2 minutes",
      "300=5 minutes",
    ]);
    expect(table(URI_MATCH_OPTIONS)).toEqual([
      "null=Base domain (default)",
      "1=Host",
      "2=Starts with",
      "4=Regular expression",
      "3=Exact",
      "5=Never",
    ]);
  });

  it.each([
    [URI_MATCH_OPTIONS, "", null],
    [URI_MATCH_OPTIONS, "4", 4],
    [VAULT_TIMEOUT_OPTIONS, "-2", -2],
    [CLEAR_CLIPBOARD_OPTIONS, "300", 300],
  ])("reads the select's key back as the stored value (%#)", (options, key, value) => {
    expect(optionFromKey(options as never, key)).toBe(value);
    expect(optionKey(value)).toBe(key);
  });

  it("capitalises a label that starts a sentence", () => {
    expect(capitalized("system authentication")).toBe("System authentication");
    expect(capitalized("Windows Hello")).toBe("Windows Hello");
  });
});

describe("password rules", () => {
  const good = { newPassword: "twelve chars", confirmation: "twelve chars", hint: "" };
  it.each([
    [
      "11 characters",
      { newPassword: "eleven char", confirmation: "something else" },
      "Master password must be at least 12 characters long.",
    ],
    ["12 characters, confirmation differs", { confirmation: "twelve charz" }, "Master password confirmation does not match."],
    ["the hint is the password", { hint: "twelve chars" }, "Your password hint cannot be the same as your password."],
    ["12 characters with a hint", { hint: "a hint" }, null],
    ["12 characters counted by character, not UTF-16 unit", { newPassword: "🔑".repeat(12), confirmation: "🔑".repeat(12) }, null],
    [
      "11 emoji are 22 units but 11 characters",
      { newPassword: "🔑".repeat(11), confirmation: "🔑".repeat(11) },
      "Master password must be at least 12 characters long.",
    ],
  ])("%s", (_case, change, expected) => {
    expect(masterPasswordChangeError({ ...good, ...change })).toBe(expected);
  });

  it.each([
    ["123", "PIN must be at least 4 characters"],
    ["1234", null],
    ["abcd", null],
    ["", "PIN must be at least 4 characters"],
  ])("PIN %j", (pin, expected) => {
    expect(pinError(pin)).toBe(expected);
  });
});
