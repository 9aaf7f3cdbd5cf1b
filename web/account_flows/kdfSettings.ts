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
