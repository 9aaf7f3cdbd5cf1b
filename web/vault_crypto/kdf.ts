import { argon2idHash } from "./argon2id";
import { warmLanes } from "./argon2Parallel";
import { utf8Encode } from "../bytes";
import { pbkdf2Sha256, sha256 } from "./primitives";

export const KdfAlgorithm = { PBKDF2: 0, Argon2id: 1 } as const;
export type KdfAlgorithm = (typeof KdfAlgorithm)[keyof typeof KdfAlgorithm];

/** Key-derivation settings, named as the server and the account record name them. */
export interface KdfConfig {
  kdf: number;
  /** PBKDF2 iterations, or Argon2id passes. */
  kdfIterations: number;
  /** Argon2id memory in MiB. */
  kdfMemory?: number | null;
  /** Argon2id lanes. */
  kdfParallelism?: number | null;
}

export const DEFAULT_KDF_CONFIG: Readonly<KdfConfig> = Object.freeze({ kdf: KdfAlgorithm.PBKDF2, kdfIterations: 600_000 });

/** Argon2id as a new account gets it; its memory and lanes also fill settings that leave them out. */
export const DEFAULT_ARGON2_CONFIG: Readonly<KdfConfig & { kdfMemory: number; kdfParallelism: number }> = Object.freeze({
  kdf: KdfAlgorithm.Argon2id,
  kdfIterations: 3,
  kdfMemory: 64,
  kdfParallelism: 4,
});

/** The e-mail as the account knows it: the master key's salt and the login's user name. */
export function normalizeEmail(email: string): string {
  return email.trim().toLowerCase();
}

/** A 32-byte key from a secret and a salt text; any unknown `kdf` value derives with PBKDF2. */
export async function deriveKeyFromSecret(secret: string, saltText: string, config: KdfConfig): Promise<Uint8Array> {
  const password = utf8Encode(secret);
  if (config.kdf === KdfAlgorithm.Argon2id) {
    return argon2idHash({
      password,
      // Argon2 wants a salt of fixed length; the e-mail's hash always has 32 bytes.
      salt: await sha256(utf8Encode(saltText)),
      iterations: config.kdfIterations,
      memoryKiB: (config.kdfMemory ?? DEFAULT_ARGON2_CONFIG.kdfMemory) * 1024,
      parallelism: config.kdfParallelism ?? DEFAULT_ARGON2_CONFIG.kdfParallelism,
    });
  }
  return pbkdf2Sha256(password, utf8Encode(saltText), config.kdfIterations, 32);
}

/**
 * Gets ready for a derivation with these settings, so that its start-up
 * (Argon2id's lane workers) is done by the time the secret has been typed.
 */
export function prepareKeyDerivation(config: KdfConfig): void {
  if (config.kdf !== KdfAlgorithm.Argon2id) return;
  warmLanes(config.kdfParallelism ?? DEFAULT_ARGON2_CONFIG.kdfParallelism);
}

export function deriveMasterKey(password: string, email: string, config: KdfConfig): Promise<Uint8Array> {
  return deriveKeyFromSecret(password, normalizeEmail(email), config);
}
