import { createHash } from "node:crypto";
import { describe, expect, it, vi } from "vitest";
import { estimatePasswordStrength } from "../../generators";
import { type BreachRange, checkExposedPasswords, exposedItems, healthReports, passwordDigest } from "./healthReports";
import { HEALTH_VAULT, SHARED_PASSWORD } from "./test/healthVault";

const names = (items: { name: string }[]) => items.map((item) => item.name);
const sha1 = (text: string) => createHash("sha1").update(text, "utf8").digest("hex");

describe("health reports", () => {
  const lists = healthReports(HEALTH_VAULT);

  it("judges only logins out of the trash whose non-empty password may be seen", () => {
    expect(names(lists.candidates)).toEqual([
      "Amazon",
      "Bank",
      "Blog",
      "Case A",
      "Case B",
      "Caps",
      "Fencing",
      "Forum",
      "Mail",
      "Shop",
      "Strong",
      "Team",
    ]);
  });

  it("lists weak passwords lowest score first, equal scores in the vault's order, the username counting against", () => {
    // Fencing's password alone would be good; its username is part of it.
    expect(estimatePasswordStrength("zorro#4Kq!").score).toBe(3);
    expect(lists.weak.map(({ item, strength }) => [item.name, strength.score, strength.label])).toEqual([
      ["Bank", 0, "Very weak"],
      ["Blog", 1, "Weak"],
      ["Amazon", 2, "Weak"],
      ["Fencing", 2, "Weak"],
    ]);
  });

  it("lists reused passwords by exact text, with how many share each", () => {
    // Case A and Case B differ only in letter case; Hidden and Old share Bank's password but are not judged.
    expect(lists.reused.map(({ item, count }) => [item.name, count])).toEqual([
      ["Mail", 3],
      ["Shop", 3],
      ["Team", 3],
    ]);
  });

  it("lists websites whose address begins with http://, whatever the password", () => {
    // Caps writes the scheme in capitals; Old is in the trash; Card is no login.
    expect(names(lists.unsecured)).toEqual(["Forum", "Hidden", "Mail"]);
  });

  it("is empty for an empty vault", () => {
    expect(healthReports([])).toEqual({ candidates: [], weak: [], reused: [], unsecured: [] });
  });
});

describe("the exposure check", () => {
  const { candidates } = healthReports(HEALTH_VAULT);
  const breaches = new Map([
    [sha1(SHARED_PASSWORD), 1_234_567],
    [sha1("abc"), 5],
  ]);
  /** What the range service answers from the breaches above. */
  const range = async (prefix: string): Promise<BreachRange> =>
    new Map([...breaches].filter(([hex]) => hex.startsWith(prefix)).map(([hex, count]) => [hex.slice(5).toUpperCase(), count]));
  const distinctPasswords = [...new Set(candidates.map((item) => item.login!.password))];
  const withPasswords = (passwords: string[]) =>
    passwords.map((password, i) => ({ ...candidates[0], id: `p${i}`, login: { ...candidates[0].login!, password } }));

  it("asks once per distinct password, in the vault's order, and keeps only items found", async () => {
    const lookup = vi.fn(range);
    const result = await checkExposedPasswords(candidates, lookup);
    // The fixture's distinct passwords have distinct prefixes: one request each.
    expect(lookup.mock.calls.map(([prefix]) => prefix)).toEqual(distinctPasswords.map((password) => sha1(password).slice(0, 5)));
    expect(lookup.mock.calls.filter(([prefix]) => prefix === sha1(SHARED_PASSWORD).slice(0, 5))).toHaveLength(1);
    expect([...result]).toEqual([
      ["bank", 5],
      ["mail", 1_234_567],
      ["shop", 1_234_567],
      ["team", 1_234_567],
    ]);
  });

  it("asks once for two passwords whose digests share their first five digits, and tells them apart", async () => {
    // Both digests begin with 763e5.
    expect(sha1("collide-631").slice(0, 5)).toBe(sha1("collide-1453").slice(0, 5));
    const lookup = vi.fn(async () => new Map([[sha1("collide-1453").slice(5).toUpperCase(), 3]]));
    const result = await checkExposedPasswords(withPasswords(["collide-631", "collide-1453"]), lookup);
    expect(lookup.mock.calls).toEqual([["763e5"]]);
    expect([...result]).toEqual([["p1", 3]]);
  });

  it("sends the digest as lower-case hexadecimal of the UTF-8 bytes", async () => {
    const lookup = vi.fn(range);
    breaches.set(sha1("pässwörd"), 2);
    const result = await checkExposedPasswords(withPasswords(["pässwörd"]), lookup);
    breaches.delete(sha1("pässwörd"));
    expect(lookup).toHaveBeenCalledWith(sha1("pässwörd").slice(0, 5));
    expect([...result]).toEqual([["p0", 2]]);
    expect(passwordDigest("pässwörd")).toBe(sha1("pässwörd"));
    expect(sha1("password").slice(0, 5).toUpperCase()).toBe("5BAA6");
  });

  it.each([
    "",
    "a",
    "x".repeat(55),
    "x".repeat(56),
    "x".repeat(64),
    "é€".repeat(40),
    "😀 emoji",
    "lone \ud800 surrogate",
    "y".repeat(1000),
  ])("digests %j as SHA-1 does", (password) => expect(passwordDigest(password)).toBe(sha1(password)));

  it("fails as a whole when one lookup fails, after asking no further", async () => {
    const lookup = vi.fn(async (prefix: string) => {
      if (prefix === sha1("abc").slice(0, 5)) throw new Error("Could not reach Have I Been Pwned");
      // The others answer later than the failure.
      await new Promise((resolve) => setTimeout(resolve, 5));
      return range(prefix);
    });
    await expect(checkExposedPasswords(candidates, lookup)).rejects.toThrow("Could not reach Have I Been Pwned");
    await new Promise((resolve) => setTimeout(resolve, 20));
    // Only the four asked at once before the failure came back.
    expect(lookup).toHaveBeenCalledTimes(4);
  });

  it("keeps a few requests in flight and tells how many distinct passwords are checked", async () => {
    let inFlight = 0;
    let most = 0;
    const lookup = async (prefix: string) => {
      most = Math.max(most, ++inFlight);
      await new Promise((resolve) => setTimeout(resolve, 1));
      inFlight--;
      return range(prefix);
    };
    const progress: [number, number][] = [];
    await checkExposedPasswords(candidates, lookup, (checked, total) => progress.push([checked, total]));
    expect(most).toBe(4);
    expect(progress[0]).toEqual([0, distinctPasswords.length]);
    expect(progress.at(-1)).toEqual([distinctPasswords.length, distinctPasswords.length]);
    expect(progress.map(([checked]) => checked)).toEqual([...progress.map(([checked]) => checked)].sort((a, b) => a - b));
  });

  it("lists the current candidates found in an earlier result, so a deleted item leaves at once", () => {
    const result = new Map([
      ["shop", 9],
      ["mail", 9],
      ["gone", 9],
    ]);
    expect(exposedItems(candidates, result).map(({ item, count }) => [item.name, count])).toEqual([
      ["Mail", 9],
      ["Shop", 9],
    ]);
  });
});
