import { describe, expect, it } from "vitest";
import { computeTotp, decodeBase32, formatTotpCode, parseTotp, STEAM_ALPHABET } from "./totp";

const BASE32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Written out by hand so the test does not lean on the decoder it checks.
function toBase32(ascii: string): string {
  let bits = "";
  for (const char of ascii) bits += char.charCodeAt(0).toString(2).padStart(8, "0");
  let out = "";
  for (let i = 0; i < bits.length; i += 5) out += BASE32[parseInt(bits.slice(i, i + 5).padEnd(5, "0"), 2)];
  return out;
}

const SEEDS = {
  SHA1: "12345678901234567890",
  SHA256: "12345678901234567890123456789012",
  SHA512: "1234567890123456789012345678901234567890123456789012345678901234",
};

// RFC 6238, Appendix B.
const RFC_VECTORS: [number, string, string, string][] = [
  [59, "94287082", "46119246", "90693936"],
  [1111111109, "07081804", "68084774", "25091201"],
  [1111111111, "14050471", "67062674", "99943326"],
  [1234567890, "89005924", "91819424", "93441116"],
  [2000000000, "69279037", "90698825", "38618901"],
  [20000000000, "65353130", "77737706", "47863826"],
];

function uri(seed: string, extra: string): string {
  return `otpauth://totp/Example:alice?secret=${toBase32(seed)}&digits=8${extra}`;
}

describe("computeTotp against RFC 6238", () => {
  it.each(RFC_VECTORS)("at %i s", async (seconds, sha1, sha256, sha512) => {
    const at = seconds * 1000;
    expect((await computeTotp(uri(SEEDS.SHA1, ""), at))?.code).toBe(sha1);
    expect((await computeTotp(uri(SEEDS.SHA256, "&algorithm=SHA256"), at))?.code).toBe(sha256);
    expect((await computeTotp(uri(SEEDS.SHA512, "&algorithm=SHA512"), at))?.code).toBe(sha512);
  });
});

describe("decodeBase32", () => {
  it.each([
    ["", []],
    ["MY", [0x66]],
    ["MZXQ", [0x66, 0x6f]],
    ["mz-x q==", [0x66, 0x6f]],
    ["A", []],
  ])("%j", (text, bytes) => {
    expect([...decodeBase32(text)]).toEqual(bytes);
  });

  it.each(["MZ0Q", "MZ1Q", "MZ8Q", "MZ9Q", "MZ!Q"])("refuses %j", (text) => {
    expect(() => decodeBase32(text)).toThrow("Invalid TOTP secret");
  });
});

describe("parseTotp", () => {
  const secret = "JBSWY3DPEHPK3PXP";
  it.each([
    [
      "digits=8, period=60, SHA512",
      `otpauth://totp/x?secret=${secret}&digits=8&period=60&algorithm=SHA512`,
      { digits: 8, period: 60, algorithm: "SHA-512" },
    ],
    ["digits=0 keeps 6", `otpauth://totp/x?secret=${secret}&digits=0`, { digits: 6 }],
    ["digits=11 keeps 6", `otpauth://totp/x?secret=${secret}&digits=11`, { digits: 6 }],
    ["digits=word keeps 6", `otpauth://totp/x?secret=${secret}&digits=eight`, { digits: 6 }],
    ["digits=1e1 reads 1", `otpauth://totp/x?secret=${secret}&digits=1e1`, { digits: 1 }],
    ["digits=10", `otpauth://totp/x?secret=${secret}&digits=10`, { digits: 10 }],
    ["period=0 keeps 30", `otpauth://totp/x?secret=${secret}&period=0`, { period: 30 }],
    ["period=-30 keeps 30", `otpauth://totp/x?secret=${secret}&period=-30`, { period: 30 }],
    ["period=word keeps 30", `otpauth://totp/x?secret=${secret}&period=soon`, { period: 30 }],
    ["period=45s reads 45", `otpauth://totp/x?secret=${secret}&period=45s`, { period: 45 }],
    ["sha256 in lower case", `otpauth://totp/x?secret=${secret}&algorithm=sha256`, { algorithm: "SHA-256" }],
    ["SHA-256 with a hyphen", `otpauth://totp/x?secret=${secret}&algorithm=SHA-256`, { algorithm: "SHA-1" }],
    ["SHA1", `otpauth://totp/x?secret=${secret}&algorithm=SHA1`, { algorithm: "SHA-1" }],
    ["encoder Steam beats digits", `otpauth://totp/x?secret=${secret}&digits=8&encoder=Steam`, { steam: true, digits: 5 }],
    ["scheme in capitals, hotp type", `OTPAUTH://hotp/x?secret=${secret}`, { secret, steam: false }],
    ["form-decoded secret", `otpauth://totp/x?secret=JBSW+Y3DP%45HPK3PXP`, { secret: "JBSW Y3DPEHPK3PXP" }],
    ["steam://", `steam://${secret}`, { secret, steam: true, digits: 5 }],
    ["STEAM://", `STEAM://${secret}`, { secret, steam: true, digits: 5 }],
    ["bare secret, trimmed", `  ${secret}\n`, { secret, period: 30, digits: 6, algorithm: "SHA-1", steam: false }],
  ])("%s", (_, text, expected) => {
    expect(parseTotp(text)).toMatchObject(expected);
  });

  it.each(["", "   ", "otpauth://totp/x?issuer=Acme", "otpauth://totp/x?secret=", "steam://"])("%j has no secret", (text) => {
    expect(parseTotp(text)).toBeNull();
  });
});

describe("computeTotp", () => {
  const secret = "JBSWY3DPEHPK3PXP";
  const at = 1_700_000_000_000;

  it("ignores case, spaces, padding and hyphens in a bare secret", async () => {
    const plain = await computeTotp(secret, at);
    expect(plain?.code).toMatch(/^\d{6}$/);
    for (const variant of ["jbsw y3dp ehpk 3pxp", "JBSW-Y3DP-EHPK-3PXP", "JBSWY3DPEHPK3PXP===="]) {
      expect((await computeTotp(variant, at))?.code).toBe(plain?.code);
    }
  });

  it.each([
    "JBSWY3DPEHPK3PX0",
    "JBSWY3DPEHPK3PX1",
    "JBSWY3DPEHPK3PX8",
    "JBSWY3DPEHPK3PX9",
    "A",
    "otpauth://totp/x?digits=8",
    "otpauth://[bad",
  ])("%j gives no code", async (text) => {
    expect(await computeTotp(text, at)).toBeNull();
  });

  it("gives 8 SHA-512 digits that hold for 60 seconds", async () => {
    const text = `otpauth://totp/x?secret=${secret}&digits=8&period=60&algorithm=SHA512`;
    const start = 1_700_000_040_000; // a multiple of 60 s
    const first = await computeTotp(text, start);
    expect(first).toMatchObject({ period: 60, remaining: 60 });
    expect(first?.code).toMatch(/^\d{8}$/);
    expect((await computeTotp(text, start + 59_999))?.code).toBe(first?.code);
    expect((await computeTotp(text, start + 60_000))?.code).not.toBe(first?.code);
    expect(formatTotpCode(first!.code)).toMatch(/^\d{4} \d{4}$/);
  });

  it.each([
    [0, 30],
    [999, 30],
    [1_000, 29],
    [29_000, 1],
    [29_999, 1],
    [30_000, 30],
  ])("at +%i ms remaining is %i", async (offset, remaining) => {
    expect((await computeTotp(secret, 1_700_000_010_000 + offset))?.remaining).toBe(remaining);
  });

  it("writes Steam codes least significant character first from the same truncated value", async () => {
    const whole = await computeTotp(`otpauth://totp/x?secret=${secret}&digits=10`, at);
    let value = Number(whole!.code);
    let expected = "";
    for (let i = 0; i < 5; i++) {
      expected += STEAM_ALPHABET[value % 26];
      value = Math.floor(value / 26);
    }
    for (const text of [`steam://${secret}`, `STEAM://${secret}`, `otpauth://totp/x?secret=${secret}&digits=8&encoder=steam`]) {
      expect((await computeTotp(text, at))?.code).toBe(expected);
    }
  });
});

describe("formatTotpCode", () => {
  it.each([
    ["012345", "012 345"],
    ["01234567", "0123 4567"],
    ["B2C3D", "B2C3D"],
    ["1234567", "1234567"],
    ["123456789", "123456789"],
    ["1234567890", "1234567890"],
  ])("%s -> %s", (code, shown) => {
    expect(formatTotpCode(code)).toBe(shown);
  });
});
