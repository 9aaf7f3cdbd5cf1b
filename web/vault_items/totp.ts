import { type HashName, hmac } from "../vault_crypto";

/** What a login's one-time-code text says. */
export interface TotpParams {
  /** base32, as written. */
  secret: string;
  /** Seconds per time step. */
  period: number;
  digits: number;
  algorithm: HashName;
  /** Five characters from the Steam alphabet instead of decimal digits. */
  steam: boolean;
}

/** The code of one moment. */
export interface TotpCode {
  /** Ungrouped. */
  code: string;
  period: number;
  /** Whole seconds left in the current period, 1 to `period`. */
  remaining: number;
}

const BASE32_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
export const STEAM_ALPHABET = "23456789BCDFGHJKMNPQRTVWXY";

const DEFAULT_PERIOD = 30;
const DEFAULT_DIGITS = 6;
const STEAM_DIGITS = 5;

export function decodeBase32(text: string): Uint8Array {
  const clean = text.toUpperCase().replace(/[\s=-]/g, "");
  const out: number[] = [];
  let buffer = 0;
  let bits = 0;
  for (const char of clean) {
    const index = BASE32_ALPHABET.indexOf(char);
    if (index < 0) throw new Error("Invalid TOTP secret");
    buffer = ((buffer << 5) | index) & 0xffff;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push((buffer >> bits) & 0xff);
    }
  }
  return new Uint8Array(out);
}

// "45s" reads as 45 and "1e1" as 1; a value without leading digits reads as nothing.
function leadingInteger(value: string | null): number | null {
  const digits = value === null ? null : /^\d+/.exec(value);
  return digits ? Number(digits[0]) : null;
}

function startsWithIgnoringCase(text: string, prefix: string): boolean {
  return text.slice(0, prefix.length).toLowerCase() === prefix;
}

export function parseTotp(text: string): TotpParams | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const params: TotpParams = { secret: trimmed, period: DEFAULT_PERIOD, digits: DEFAULT_DIGITS, algorithm: "SHA-1", steam: false };

  if (startsWithIgnoringCase(trimmed, "otpauth://")) {
    let query: URLSearchParams;
    try {
      query = new URL(trimmed).searchParams;
    } catch {
      return null;
    }
    // Label, issuer and the totp/hotp segment are not read: every such URI is time-based.
    params.secret = query.get("secret") ?? "";
    const period = leadingInteger(query.get("period"));
    if (period !== null && period > 0) params.period = period;
    const digits = leadingInteger(query.get("digits"));
    if (digits !== null && digits >= 1 && digits <= 10) params.digits = digits;
    const algorithm = query.get("algorithm")?.toUpperCase();
    if (algorithm === "SHA256") params.algorithm = "SHA-256";
    else if (algorithm === "SHA512") params.algorithm = "SHA-512";
    if (query.get("encoder")?.toLowerCase() === "steam") {
      params.steam = true;
      params.digits = STEAM_DIGITS;
    }
  } else if (startsWithIgnoringCase(trimmed, "steam://")) {
    params.secret = trimmed.slice("steam://".length);
    params.steam = true;
    params.digits = STEAM_DIGITS;
  }
  return params.secret === "" ? null : params;
}

function counterBytes(counter: number): Uint8Array {
  const bytes = new Uint8Array(8);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, Math.floor(counter / 2 ** 32));
  view.setUint32(4, counter >>> 0);
  return bytes;
}

/** Never raises: any problem with the text ends in null and the caller decides what to show. */
export async function computeTotp(text: string, now: number = Date.now()): Promise<TotpCode | null> {
  const params = parseTotp(text);
  if (!params) return null;
  let key: Uint8Array;
  try {
    key = decodeBase32(params.secret);
  } catch {
    return null;
  }
  if (key.length === 0) return null;

  const counter = Math.floor(now / 1000 / params.period);
  const mac = await hmac(key, counterBytes(counter), params.algorithm);
  const offset = mac[mac.length - 1] & 0x0f;
  let value = ((mac[offset] & 0x7f) << 24) | (mac[offset + 1] << 16) | (mac[offset + 2] << 8) | mac[offset + 3];

  let code = "";
  if (params.steam) {
    for (let i = 0; i < params.digits; i++) {
      code += STEAM_ALPHABET[value % STEAM_ALPHABET.length];
      value = Math.floor(value / STEAM_ALPHABET.length);
    }
  } else {
    code = String(value % 10 ** params.digits).padStart(params.digits, "0");
  }
  const remaining = params.period - (Math.floor(now / 1000) % params.period);
  return { code, period: params.period, remaining };
}

/** 6 characters read as 3 + 3 and 8 as 4 + 4; other lengths stay as they are. */
export function formatTotpCode(code: string): string {
  if (code.length === 6) return `${code.slice(0, 3)} ${code.slice(3)}`;
  if (code.length === 8) return `${code.slice(0, 4)} ${code.slice(4)}`;
  return code;
}
