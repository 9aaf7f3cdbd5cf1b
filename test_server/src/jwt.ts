// HS256 JSON Web Tokens, signed with a secret made when the server starts.
import { createHmac, timingSafeEqual } from "node:crypto";

const header = b64url(Buffer.from(JSON.stringify({ alg: "HS256", typ: "JWT" })));

function b64url(bytes: Buffer): string {
  return bytes.toString("base64url");
}

export function signJwt(claims: object, secret: Buffer): string {
  const body = `${header}.${b64url(Buffer.from(JSON.stringify(claims)))}`;
  const signature = createHmac("sha256", secret).update(body).digest();
  return `${body}.${b64url(signature)}`;
}

/** The claims of a token whose signature is good, or null. Times are checked by the caller. */
export function verifyJwt(token: string, secret: Buffer): Record<string, unknown> | null {
  const parts = token.split(".");
  if (parts.length !== 3 || parts[0] !== header) return null;
  const expected = createHmac("sha256", secret).update(`${parts[0]}.${parts[1]}`).digest();
  const given = Buffer.from(parts[2], "base64url");
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) return null;
  try {
    const claims = JSON.parse(Buffer.from(parts[1], "base64url").toString("utf8"));
    return claims && typeof claims === "object" ? claims : null;
  } catch {
    return null;
  }
}

/** Seconds of grace on nbf and exp, for clocks that differ a little. */
export const JWT_LEEWAY_SECONDS = 30;

export function timesValid(claims: Record<string, unknown>, nowMs: number): boolean {
  const now = Math.floor(nowMs / 1000);
  const { nbf, exp } = claims;
  if (typeof nbf !== "number" || typeof exp !== "number") return false;
  return now + JWT_LEEWAY_SECONDS >= nbf && now - JWT_LEEWAY_SECONDS <= exp;
}
