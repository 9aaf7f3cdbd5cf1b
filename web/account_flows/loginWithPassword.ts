import { type AccountTokens, decodeJwtClaims, requestPasswordToken, type TwoStepSubmission } from "../server_api";
import { type KdfConfig, normalizeEmail, type SymmetricKey, unwrapUserKey } from "../vault_crypto";
import type { LoginKeys } from "./loginKeys";

export const NO_ENCRYPTION_KEY_MESSAGE = "This account has no encryption key set up. Finish account setup in the web vault first.";

/** The part of the account record a login fills. */
export interface LoginAccount {
  serverUrl: string;
  userId: string;
  email: string;
  name: string;
  /** The settings the master key was derived with. */
  kdf: KdfConfig;
  tokens: AccountTokens;
  protectedUserKey: string;
  encPrivateKey: string | null;
  localPasswordHash: string;
}

export interface LoginResult {
  account: LoginAccount;
  userKey: SymmetricKey;
}

export type PreparedLoginKeys = LoginKeys & { kdf: KdfConfig };

function text(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

/** Logs in on `serverUrl`, the server asked and the one the account is recorded with, with keys derived beforehand. */
export async function loginWithPassword(
  serverUrl: string,
  email: string,
  keys: PreparedLoginKeys,
  twoStep?: TwoStepSubmission | null,
): Promise<LoginResult> {
  const normalized = normalizeEmail(email);
  const reply = await requestPasswordToken(normalized, keys.serverHash, twoStep, serverUrl);
  const protectedUserKey = text(reply.Key) ?? text(reply.key);
  if (!protectedUserKey) throw new Error(NO_ENCRYPTION_KEY_MESSAGE);
  const userKey = await unwrapUserKey(protectedUserKey, keys.masterKey);

  const claims = decodeJwtClaims(reply.access_token);
  return {
    account: {
      serverUrl,
      userId: typeof claims.sub === "string" ? claims.sub : "",
      email: text(claims.email) ?? normalized,
      name: typeof claims.name === "string" ? claims.name : "",
      // The settings the key was actually derived with: the reply's own
      // values may differ, and recording them would break the next unlock.
      kdf: { ...keys.kdf },
      tokens: { accessToken: reply.access_token, refreshToken: reply.refresh_token },
      protectedUserKey,
      encPrivateKey: text(reply.PrivateKey) ?? text(reply.privateKey),
      localPasswordHash: keys.localHash,
    },
    userKey,
  };
}
