// The vault health reports, derived from the decrypted vault alone: weak,
// reused and exposed passwords, and websites reached without encryption.
// Nothing here changes the vault; the exposure check is the only step that
// asks anything of the network, and only through the lookup it is given.
import { estimatePasswordStrength, type PasswordStrength } from "../../generators";
import { CipherKind, type DecryptedCipher, sha1Hex, verifiedUris } from "../../vault_crypto";

export type HealthReport = "weak" | "reused" | "exposed" | "unsecured";

export interface WeakPassword {
  item: DecryptedCipher;
  strength: PasswordStrength;
}

export interface ReusedPassword {
  item: DecryptedCipher;
  /** How many candidates share the password, this one included. */
  count: number;
}

export interface HealthLists {
  /** The logins whose password the reports may judge, in the vault's order. */
  candidates: DecryptedCipher[];
  weak: WeakPassword[];
  reused: ReusedPassword[];
  unsecured: DecryptedCipher[];
}

/** Item id → breaches reported for its password; only items found at least once. */
export type ExposureResult = ReadonlyMap<string, number>;

/** Scores from 3 up count as strong enough. */
const WEAK_BELOW = 3;

const UNSECURED_SCHEME = "http://";

function isCandidate(item: DecryptedCipher): boolean {
  return item.deletedDate === null && item.type === CipherKind.Login && item.viewPassword && (item.login?.password ?? "") !== "";
}

function isUnsecured(item: DecryptedCipher): boolean {
  return item.deletedDate === null && !!item.login && verifiedUris(item.login).some((entry) => entry.uri.startsWith(UNSECURED_SCHEME));
}

/** The weak, reused and unsecured lists of the given items (the vault's, in its order). */
export function healthReports(items: readonly DecryptedCipher[]): HealthLists {
  const candidates = items.filter(isCandidate);
  const password = (item: DecryptedCipher) => item.login!.password;

  const weak = candidates
    .map((item) => ({ item, strength: estimatePasswordStrength(password(item), [item.login!.username, item.name]) }))
    .filter(({ strength }) => strength.score < WEAK_BELOW)
    // Stable, so equal scores keep the vault's order.
    .sort((a, b) => a.strength.score - b.strength.score);

  // Exact text: passwords that differ only in letter case are different.
  const uses = new Map<string, number>();
  for (const item of candidates) uses.set(password(item), (uses.get(password(item)) ?? 0) + 1);
  const reused = candidates.map((item) => ({ item, count: uses.get(password(item))! })).filter(({ count }) => count > 1);

  return { candidates, weak, reused, unsecured: items.filter(isUnsecured) };
}

/** The lower-case hexadecimal SHA-1 of the password's UTF-8 bytes, as the range lookup takes it. */
export function passwordDigest(password: string): string {
  return sha1Hex(password);
}

/** Upper-case suffix of a digest → breaches, for one five-digit prefix: what the range service answers. */
export type BreachRange = ReadonlyMap<string, number>;

/** Distinct passwords answered so far, of all there are to check. */
export type ExposureProgress = (checked: number, total: number) => void;

// A few ranges in flight at a time hide the network's latency without
// crowding the service.
const RANGES_IN_FLIGHT = 4;

/**
 * Asks `lookupRange` about every distinct password of the candidates, each
 * distinct five-digit prefix once (first seen, first asked). Any failure
 * rejects the whole check and asks no further, so no partial result is ever
 * shown.
 */
export async function checkExposedPasswords(
  candidates: readonly DecryptedCipher[],
  lookupRange: (prefix: string) => Promise<BreachRange>,
  onProgress?: ExposureProgress,
): Promise<ExposureResult> {
  // Password → its digest, then prefix → the passwords under it.
  const digests = new Map<string, string>();
  for (const item of candidates) {
    const password = item.login!.password;
    if (!digests.has(password)) digests.set(password, passwordDigest(password));
  }
  const byPrefix = new Map<string, string[]>();
  for (const [password, digest] of digests) {
    const prefix = digest.slice(0, 5);
    const group = byPrefix.get(prefix);
    if (group) group.push(password);
    else byPrefix.set(prefix, [password]);
  }

  const counts = new Map<string, number>();
  const prefixes = [...byPrefix.keys()];
  let next = 0;
  let failed = false;
  onProgress?.(0, digests.size);
  const worker = async () => {
    while (!failed && next < prefixes.length) {
      const prefix = prefixes[next++];
      let range: BreachRange;
      try {
        range = await lookupRange(prefix);
      } catch (error) {
        failed = true;
        throw error;
      }
      for (const password of byPrefix.get(prefix)!) counts.set(password, range.get(digests.get(password)!.slice(5).toUpperCase()) ?? 0);
      onProgress?.(counts.size, digests.size);
    }
  };
  await Promise.all(Array.from({ length: Math.min(RANGES_IN_FLIGHT, prefixes.length) }, worker));

  const result = new Map<string, number>();
  for (const item of candidates) {
    const count = counts.get(item.login!.password)!;
    if (count > 0) result.set(item.id, count);
  }
  return result;
}

/** The exposed list: the current candidates found in the result, in the vault's order. */
export function exposedItems(candidates: readonly DecryptedCipher[], exposure: ExposureResult): { item: DecryptedCipher; count: number }[] {
  return candidates.filter((item) => exposure.has(item.id)).map((item) => ({ item, count: exposure.get(item.id)! }));
}
