import { deriveMasterKey, hashMasterPassword, type KdfConfig } from "../vault_crypto";

export interface LoginKeys {
  masterKey: Uint8Array;
  /** base64, one round: the proof of the password the server checks. */
  serverHash: string;
  /** base64, two rounds: kept to check the password without the server. */
  localHash: string;
}

export async function deriveLoginKeys(email: string, password: string, config: KdfConfig): Promise<LoginKeys> {
  const masterKey = await deriveMasterKey(password, email, config);
  return {
    masterKey,
    serverHash: await hashMasterPassword(password, masterKey, 1),
    localHash: await hashMasterPassword(password, masterKey, 2),
  };
}
