import { discardBody } from "./host";
import { platformFetch } from "./platformFetch";

/** The breached-password range service; a build may name another (the end-to-end build names a loopback one). */
export const PWNED_PASSWORDS_URL: string = (
  typeof __PWNED_PASSWORDS_URL__ === "string" && __PWNED_PASSWORDS_URL__ !== "" ? __PWNED_PASSWORDS_URL__ : "https://api.pwnedpasswords.com"
).replace(/\/+$/, "");

/**
 * The range service's answer for the first five hexadecimal digits of a
 * SHA-1: upper-case suffix (the other 35 digits) → how often that password
 * occurs in known breaches.
 */
export async function breachedRange(prefix: string): Promise<Map<string, number>> {
  const response = await platformFetch(`${PWNED_PASSWORDS_URL}/range/${prefix.toUpperCase()}`, { method: "GET" });
  if (!response.ok) {
    discardBody(response);
    throw new Error("Could not reach Have I Been Pwned");
  }
  const range = new Map<string, number>();
  for (const line of (await response.text()).split("\n")) {
    const [suffix, count] = line.trim().split(":");
    const key = suffix?.toUpperCase();
    if (key && !range.has(key)) range.set(key, Number.parseInt(count ?? "", 10) || 0);
  }
  return range;
}

/** How often a password occurs in known breaches; only the first five digits of its SHA-1 leave. */
export async function breachedPasswordCount(sha1Hex: string): Promise<number> {
  const range = await breachedRange(sha1Hex.slice(0, 5));
  return range.get(sha1Hex.slice(5).toUpperCase()) ?? 0;
}
