import { discardBody } from "./host";
import { platformFetch } from "./platformFetch";

/** The breached-password range service; a build may name another (the end-to-end build names a loopback one). */
export const PWNED_PASSWORDS_URL: string = (
  typeof __PWNED_PASSWORDS_URL__ === "string" && __PWNED_PASSWORDS_URL__ !== "" ? __PWNED_PASSWORDS_URL__ : "https://api.pwnedpasswords.com"
).replace(/\/+$/, "");

/** How often a password occurs in known breaches; only the first five digits of its SHA-1 leave. */
export async function breachedPasswordCount(sha1Hex: string): Promise<number> {
  const prefix = sha1Hex.slice(0, 5).toUpperCase();
  const suffix = sha1Hex.slice(5).toUpperCase();
  const response = await platformFetch(`${PWNED_PASSWORDS_URL}/range/${prefix}`, { method: "GET" });
  if (!response.ok) {
    discardBody(response);
    throw new Error("Could not reach Have I Been Pwned");
  }
  for (const line of (await response.text()).split("\n")) {
    const [lineSuffix, count] = line.trim().split(":");
    if (lineSuffix?.toUpperCase() === suffix) return Number.parseInt(count ?? "", 10) || 0;
  }
  return 0;
}
