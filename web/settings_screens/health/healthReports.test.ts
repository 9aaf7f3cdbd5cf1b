import { createHash } from "node:crypto";
import { describe, expect, it, vi } from "vitest";
import { estimatePasswordStrength } from "../../generators";
import { checkExposedPasswords, exposedItems, healthReports } from "./healthReports";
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

  it("asks once per distinct password, in the vault's order, and keeps only items found", async () => {
    const lookup = vi.fn(async (hex: string) => breaches.get(hex) ?? 0);
    const result = await checkExposedPasswords(candidates, lookup);
    const distinct = [...new Set(candidates.map((item) => item.login!.password))];
    expect(lookup.mock.calls.map(([hex]) => hex)).toEqual(distinct.map(sha1));
    expect(lookup.mock.calls.filter(([hex]) => hex === sha1(SHARED_PASSWORD))).toHaveLength(1);
    expect([...result]).toEqual([
      ["bank", 5],
      ["mail", 1_234_567],
      ["shop", 1_234_567],
      ["team", 1_234_567],
    ]);
  });

  it("sends the digest as lower-case hexadecimal of the UTF-8 bytes", async () => {
    const lookup = vi.fn(async () => 0);
    await checkExposedPasswords([{ ...candidates[0], login: { ...candidates[0].login!, password: "pässwörd" } }], lookup);
    expect(lookup).toHaveBeenCalledWith(sha1("pässwörd"));
    expect(sha1("password").slice(0, 5).toUpperCase()).toBe("5BAA6");
  });

  it("fails as a whole when one lookup fails, after asking no further", async () => {
    const lookup = vi.fn(async (hex: string) => {
      if (hex === sha1("abc")) throw new Error("Could not reach Have I Been Pwned");
      return 1;
    });
    await expect(checkExposedPasswords(candidates, lookup)).rejects.toThrow("Could not reach Have I Been Pwned");
    expect(lookup).toHaveBeenCalledTimes(2);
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
