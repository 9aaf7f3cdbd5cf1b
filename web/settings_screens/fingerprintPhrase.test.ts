import { describe, expect, it } from "vitest";
import { fingerprintPhrase } from "./fingerprintPhrase";

const ZERO_ID = "00000000-0000-0000-0000-000000000000";
const ONES_ID = "11111111-1111-1111-1111-111111111111";

describe("fingerprintPhrase", () => {
  it.each([
    ["zero id, empty key", ZERO_ID, new Uint8Array(0), "creamlike-affair-scholar-avenge-scruffy"],
    ["zero id, 32 zero bytes", ZERO_ID, new Uint8Array(32), "boat-crave-mutt-jawless-handwash"],
    ["ones id, 32 zero bytes", ONES_ID, new Uint8Array(32), "marbled-crank-unstaffed-parkway-humongous"],
  ])("derives the words for %s", async (_label, userId, publicKey, expected) => {
    const words = await fingerprintPhrase(userId, publicKey);
    expect(words).toHaveLength(5);
    expect(words.join("-")).toBe(expected);
  });

  it("gives the same words for the same id and key, and others for another id", async () => {
    const key = Uint8Array.from({ length: 294 }, (_, i) => (i * 7) & 0xff);
    const words = await fingerprintPhrase(ONES_ID, key);
    expect(await fingerprintPhrase(ONES_ID, key)).toEqual(words);
    expect(await fingerprintPhrase(ZERO_ID, key)).not.toEqual(words);
  });
});
