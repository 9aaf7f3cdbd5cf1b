import { fromBase64Url, utf8Decode } from "../bytes";
import { isJsonObject } from "./apiError";
import { currentTimeMs } from "./clock";

/** Claims of an access token, read without checking its signature. */
export interface AccessTokenClaims {
  sub?: string;
  email?: string;
  name?: string;
  /** Seconds since 1970-01-01 UTC. */
  exp?: number;
  [claim: string]: unknown;
}

const REFRESH_MARGIN_MS = 5 * 60 * 1000;

export function decodeJwtClaims(token: string): AccessTokenClaims {
  try {
    const payload = token.split(".")[1];
    if (payload === undefined) return {};
    const claims: unknown = JSON.parse(utf8Decode(fromBase64Url(payload)));
    return isJsonObject(claims) ? claims : {};
  } catch {
    return {};
  }
}

/** True when the token has no expiry or expires within five minutes. */
export function tokenExpiresSoon(token: string): boolean {
  const exp = decodeJwtClaims(token).exp;
  if (typeof exp !== "number" || exp === 0) return true;
  return exp * 1000 - currentTimeMs() < REFRESH_MARGIN_MS;
}
