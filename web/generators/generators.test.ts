import { describe, expect, it } from "vitest";
import {
  DEFAULT_PASSPHRASE_OPTIONS,
  DEFAULT_PASSWORD_OPTIONS,
  DEFAULT_USERNAME_OPTIONS,
  estimatePasswordStrength,
  generatePassphrase,
  generatePassword,
  generateUsername,
  type PasswordGeneratorOptions,
  WORD_LIST,
} from "./index";
import { capitalizeFirst, randomAlphanumeric, shuffleInPlace } from "./randomText";

const RUNS = 300;
const repeat = <T>(make: () => T, n = RUNS): T[] => Array.from({ length: n }, make);
const password = (overrides: Partial<PasswordGeneratorOptions>) => generatePassword({ ...DEFAULT_PASSWORD_OPTIONS, ...overrides });

describe("WORD_LIST", () => {
  it("is the EFF long list in order", () => {
    expect(WORD_LIST).toHaveLength(7776);
    expect(WORD_LIST[0]).toBe("abacus");
    expect(WORD_LIST[7775]).toBe("zoom");
    expect(WORD_LIST).toContain("yo-yo");
    expect(WORD_LIST).toContain("yoyo");
    expect(WORD_LIST.filter((w) => w.includes("-"))).toEqual(["drop-down", "felt-tip", "t-shirt", "yo-yo"]);
    for (const word of WORD_LIST) expect(word).toMatch(/^[a-z-]{3,9}$/);
    expect([...WORD_LIST].sort()).toEqual(WORD_LIST);
  });
});

describe("generatePassword", () => {
  it("defaults to 14 characters with capitals, small letters and at least one digit", () => {
    expect(DEFAULT_PASSWORD_OPTIONS).toEqual({
      length: 14,
      uppercase: true,
      lowercase: true,
      numbers: true,
      special: false,
      minNumbers: 1,
      minSpecial: 0,
      avoidAmbiguous: false,
    });
    for (const value of repeat(() => generatePassword(DEFAULT_PASSWORD_OPTIONS))) {
      expect(value).toMatch(/^(?=.*[A-Z])(?=.*[a-z])(?=.*[0-9])[A-Za-z0-9]{14}$/);
    }
  });

  it.each([
    [
      "all classes off gives small letters only",
      { uppercase: false, lowercase: false, numbers: false, special: false, length: 12 },
      /^[a-z]{12}$/,
    ],
    ["a length of 3 gives 5", { length: 3 }, /^.{5}$/],
    [
      "minimums push the length up",
      { length: 5, special: true, minNumbers: 9, minSpecial: 9 },
      /^(?=(?:.*[0-9]){9})(?=(?:.*[!@#$%^&*]){9})(?=.*[A-Z])(?=.*[a-z]).{20}$/,
    ],
    ["specials only", { uppercase: false, lowercase: false, numbers: false, special: true, minSpecial: 0, length: 8 }, /^[!@#$%^&*]{8}$/],
    ["negative minimums count as 0", { numbers: true, minNumbers: -4, length: 6 }, /^[A-Za-z0-9]{6}$/],
  ])("%s", (_case, overrides, shape) => {
    for (const value of repeat(() => password(overrides), 100)) expect(value).toMatch(shape);
  });

  it('avoids ambiguous characters but keeps "o" and "L"', () => {
    const all = repeat(() => password({ avoidAmbiguous: true, special: true, length: 64 }), 100).join("");
    expect(all).not.toMatch(/[IOl01]/);
    expect(all).toContain("o");
    expect(all).toContain("L");
  });

  it("can leave out a class whose minimum is 0", () => {
    const values = repeat(() => password({ uppercase: false, numbers: true, minNumbers: 0, length: 5 }), 400);
    expect(values.some((v) => !/[0-9]/.test(v))).toBe(true);
    expect(values.some((v) => /[0-9]/.test(v))).toBe(true);
  });
});

describe("generatePassphrase", () => {
  it("defaults to six lower-case words joined by hyphens", () => {
    expect(DEFAULT_PASSPHRASE_OPTIONS).toEqual({ numWords: 6, wordSeparator: "-", capitalize: false, includeNumber: false });
    const value = generatePassphrase({ ...DEFAULT_PASSPHRASE_OPTIONS, wordSeparator: " " });
    const words = value.split(" ");
    expect(words).toHaveLength(6);
    for (const word of words) expect(WORD_LIST).toContain(word);
  });

  it.each([
    [2, 3],
    [25, 20],
    [7, 7],
  ])("%i words asked give %i", (asked, given) => {
    expect(generatePassphrase({ ...DEFAULT_PASSPHRASE_OPTIONS, wordSeparator: " ", numWords: asked }).split(" ")).toHaveLength(given);
  });

  it("runs words together with an empty separator", () => {
    const value = generatePassphrase({ ...DEFAULT_PASSPHRASE_OPTIONS, wordSeparator: "", numWords: 3 });
    expect(value).toMatch(/^[a-z-]{9,27}$/);
  });

  it("capitalises every word and appends exactly one digit to one word", () => {
    for (const value of repeat(() => generatePassphrase({ numWords: 5, wordSeparator: " ", capitalize: true, includeNumber: true }), 100)) {
      const words = value.split(" ");
      expect(words.filter((w) => /[0-9]$/.test(w))).toHaveLength(1);
      expect(value.replace(/[^0-9]/g, "")).toHaveLength(1);
      for (const word of words) {
        expect(word[0]).toMatch(/[A-Z]/);
        expect(WORD_LIST).toContain(word.replace(/[0-9]$/, "").toLowerCase());
      }
    }
  });
});

describe("generateUsername", () => {
  const username = (overrides: object) => generateUsername({ ...DEFAULT_USERNAME_OPTIONS, ...overrides });

  it.each([
    ["a word by default", {}, /^[a-z-]{3,9}$/],
    ["an unknown type acts as a word", { type: "other", capitalize: true }, /^[A-Z][a-z-]{2,8}$/],
    ["a capitalised word with four digits", { capitalize: true, includeNumber: true }, /^[A-Z][a-z-]{2,8}[0-9]{4}$/],
    ["a plus address", { type: "subaddress", email: "me@mail.example" }, /^me\+[a-z0-9]{8}@mail\.example$/],
    ["a catch-all address, blanks and at-sign removed", { type: "catchall", domain: "  @catch.example " }, /^[a-z0-9]{8}@catch\.example$/],
  ])("%s", (_case, overrides, shape) => {
    for (const value of repeat(() => username(overrides), 50)) expect(value).toMatch(shape);
  });

  it.each([
    { type: "subaddress", email: "no-at-sign" },
    { type: "subaddress", email: "@starts.example" },
    { type: "catchall", domain: "   " },
    { type: "catchall", domain: " @ " },
  ])("gives the empty text without usable input: %o", (overrides) => {
    expect(username(overrides)).toBe("");
  });

  it("pads the number to four digits", () => {
    const numbers = repeat(() => username({ includeNumber: true }), 400).map((v) => v.slice(-4));
    for (const n of numbers) expect(n).toMatch(/^[0-9]{4}$/);
  });
});

describe("helpers", () => {
  it("shuffles in place, keeping every element", () => {
    const list = [1, 2, 3, 4, 5, 6];
    const same = shuffleInPlace(list);
    expect(same).toBe(list);
    expect([...list].sort()).toEqual([1, 2, 3, 4, 5, 6]);
  });

  it("capitalises only the first character and draws from 36 characters", () => {
    expect(capitalizeFirst("élan vital")).toBe("Élan vital");
    expect(capitalizeFirst("")).toBe("");
    expect(new Set(randomAlphanumeric(4000)).size).toBe(36);
  });
});

describe("estimatePasswordStrength", () => {
  it.each([
    ["the empty password", "", [], 0, ""],
    ["eight identical small letters", "aaaaaaaa", [], 0, "Very weak"],
    ['"password"', "password", [], 0, "Very weak"],
    ["ten mixed characters, eight distinct", "aB3dE5gaB3", [], 2, "Weak"],
    ["eleven with a special, ten distinct", "aB3dE5g!hJa", [], 3, "Good"],
    ["twenty-five small letters, twelve distinct", "bcefghjkmnpq".repeat(2) + "b", [], 4, "Strong"],
    ["a user input inside the password", "zqwx-marigo", ["Marigo@example"], 2, "Weak"],
    ["user-input pieces under 3 characters", "zqwx-marigo", ["ma", "go"], 3, "Good"],
    ["a line break does not make a run", "\n\n\nAbcxyz19Qw", [], 4, "Strong"],
    ["three equal characters make a run", "aaaAbcxyz19Q!", [], 3, "Good"],
  ])("%s", (_case, value, inputs, score, label) => {
    expect(estimatePasswordStrength(value, inputs)).toEqual({ score, label });
  });

  it("counts every matching user-input piece, repeats included", () => {
    // 12 distinct small letters and a hyphen: 12 x log2(59) = 70.6 bits.
    const value = "kqzv-wybhnfr";
    expect(estimatePasswordStrength(value).score).toBe(3);
    expect(estimatePasswordStrength(value, ["wybhnf"]).score).toBe(2);
    expect(estimatePasswordStrength(value, ["kqzv kqzv"]).score).toBe(2);
    expect(estimatePasswordStrength(value, ["kqzv kqzv wybhnf"]).score).toBe(0);
  });

  it("counts characters outside the Basic Multilingual Plane twice in the length", () => {
    // Two code units each: 8 units of 4 distinct code points; 8 x log2(33) = 40.4, x 4/4.8.
    expect(estimatePasswordStrength("😀😁😂🤣").score).toBe(1);
  });
});
