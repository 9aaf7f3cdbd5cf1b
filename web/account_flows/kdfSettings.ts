import { requestPrelogin } from "../server_api";
import { DEFAULT_ARGON2_CONFIG, KdfAlgorithm, type KdfConfig } from "../vault_crypto";

const REFUSED = "The server asks for key-derivation settings this app does not accept";

/**
 * Settings weak enough to make the master password easy to guess, or large
 * enough to exhaust this machine, are refused rather than used: the server
 * must not be able to weaken or stall the derivation of the master key.
 */
export function checkServerKdfConfig(config: KdfConfig): KdfConfig {
  const { kdf, kdfIterations: iterations } = config;
  const whole = (value: unknown): value is number => Number.isInteger(value);
  if (kdf === KdfAlgorithm.PBKDF2) {
    if (!whole(iterations) || iterations < 5000) throw new Error(`${REFUSED}: PBKDF2 needs at least 5,000 iterations.`);
    if (iterations > 2_000_000) throw new Error(`${REFUSED}: PBKDF2 may use at most 2,000,000 iterations.`);
    return { kdf, kdfIterations: iterations, kdfMemory: null, kdfParallelism: null };
  }
  if (kdf === KdfAlgorithm.Argon2id) {
    const memory = config.kdfMemory ?? DEFAULT_ARGON2_CONFIG.kdfMemory;
    const parallelism = config.kdfParallelism ?? DEFAULT_ARGON2_CONFIG.kdfParallelism;
    // The server's own bounds (1 pass, 15 MiB) are accepted; only what would stall this machine is refused.
    if (!whole(iterations) || iterations < 1) throw new Error(`${REFUSED}: Argon2id needs at least 1 iteration.`);
    if (iterations > 10) throw new Error(`${REFUSED}: Argon2id may use at most 10 iterations.`);
    if (!whole(memory) || memory < 15) throw new Error(`${REFUSED}: Argon2id needs at least 15 MiB of memory.`);
    if (memory > 1024) throw new Error(`${REFUSED}: Argon2id may use at most 1,024 MiB of memory.`);
    if (!whole(parallelism) || parallelism < 1) throw new Error(`${REFUSED}: Argon2id needs at least 1 lane.`);
    if (parallelism > 16) throw new Error(`${REFUSED}: Argon2id may use at most 16 lanes.`);
    return { kdf, kdfIterations: iterations, kdfMemory: memory, kdfParallelism: parallelism };
  }
  throw new Error(`${REFUSED}: unknown method ${String(kdf)}.`);
}

/** The account's key-derivation settings, as the server's pre-login answer gives them. */
export async function fetchKdfConfig(email: string, server?: string): Promise<KdfConfig> {
  const { kdf, kdfIterations, kdfMemory, kdfParallelism } = await requestPrelogin(email, server);
  return checkServerKdfConfig({ kdf, kdfIterations, kdfMemory, kdfParallelism });
}

/** Below this many PBKDF2 iterations a log-in without stored settings asks first. */
const PBKDF2_FLOOR = 100_000;

const count = (n: number) => n.toLocaleString("en-US");

function named(config: KdfConfig): string {
  return config.kdf === KdfAlgorithm.Argon2id ? "Argon2id" : "PBKDF2";
}

/**
 * What makes the server's settings weaker than those the account last used on
 * this device (`stored`), or, without stored ones, the risk of PBKDF2 below
 * 100,000 iterations: the words of the question asked before the master key is
 * derived with them and its hash is sent. Null when nothing is weaker.
 */
export function kdfWeakening(offered: KdfConfig, stored: KdfConfig | null): string | null {
  if (stored === null) {
    if (offered.kdf !== KdfAlgorithm.PBKDF2 || offered.kdfIterations >= PBKDF2_FLOOR) return null;
    return (
      `The server asks for your master key to be derived with PBKDF2 at only ${count(offered.kdfIterations)} iterations, ` +
      `fewer than ${count(PBKDF2_FLOOR)}: anyone who gets a copy of what is sent could guess your master password far more easily. ` +
      "Log in with these settings only if you set them yourself."
    );
  }
  const changes: string[] = [];
  if (stored.kdf === KdfAlgorithm.Argon2id && offered.kdf === KdfAlgorithm.PBKDF2) {
    changes.push(`PBKDF2 with ${count(offered.kdfIterations)} iterations instead of Argon2id`);
  } else if (stored.kdf === offered.kdf) {
    if (offered.kdfIterations < stored.kdfIterations) {
      changes.push(`${named(offered)} iterations: ${count(offered.kdfIterations)} instead of ${count(stored.kdfIterations)}`);
    }
    const [memory, before] = [offered.kdfMemory ?? 0, stored.kdfMemory ?? 0];
    if (offered.kdf === KdfAlgorithm.Argon2id && memory < before)
      changes.push(`Argon2id memory: ${count(memory)} MiB instead of ${count(before)} MiB`);
  }
  if (changes.length === 0) return null;
  return (
    `The server asks for weaker key settings than this account last used on this device: ${changes.join("; ")}. ` +
    "A copy of what is sent would make your master password easier to guess. Log in with them only if you changed them yourself."
  );
}
