import type { KdfConfig } from "../vault_crypto";

/** The fields of a stored account that the key flows read. */
export interface AccountKeyRecord {
  /** As stored: the PIN is salted with it exactly, the master key with it trimmed and lower-cased. */
  email: string;
  kdf: KdfConfig;
  /** The user key wrapped by the stretched master key. */
  protectedUserKey: string;
  /** The master-password hash of two rounds, kept to check the password offline. */
  localPasswordHash: string;
  /** The user key encrypted under the PIN key, when PIN unlock is set up. */
  pinProtectedUserKey?: string | null;
  /** The RSA private key encrypted with the user key. */
  encPrivateKey?: string | null;
}
