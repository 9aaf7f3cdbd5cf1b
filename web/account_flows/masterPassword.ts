import { apiChangePassword, mayHaveBeenApplied } from "../server_api";
import { deriveMasterKey, hashMasterPassword, type SymmetricKey, unwrapUserKey, wrapUserKey } from "../vault_crypto";
import type { AccountKeyRecord } from "./accountKeyRecord";

type PasswordAccount = Pick<AccountKeyRecord, "email" | "kdf">;

function masterKeyOf(account: PasswordAccount, password: string): Promise<Uint8Array> {
  return deriveMasterKey(password, account.email, account.kdf);
}

/**
 * Unlock by password; `localHash` is for the store to keep when it changed.
 * `masterKey` is a copy for the caller, who overwrites it when done.
 */
export async function userKeyFromPassword(
  account: Pick<AccountKeyRecord, "email" | "kdf" | "protectedUserKey">,
  password: string,
): Promise<{ userKey: SymmetricKey; localHash: string; masterKey: Uint8Array }> {
  const masterKey = await masterKeyOf(account, password);
  try {
    let userKey: SymmetricKey;
    try {
      userKey = await unwrapUserKey(account.protectedUserKey, masterKey);
    } catch {
      // A wrong password shows as a MAC failure; the user needs to hear which.
      throw new Error("Invalid master password");
    }
    return { userKey, localHash: await hashMasterPassword(password, masterKey, 2), masterKey: masterKey.slice() };
  } finally {
    masterKey.fill(0);
  }
}

/** Checks the password against the stored hash, without the server or an unlocked key. */
export async function verifyMasterPassword(
  account: Pick<AccountKeyRecord, "email" | "kdf" | "localPasswordHash">,
  password: string,
): Promise<boolean> {
  const hash = await hashMasterPassword(password, await masterKeyOf(account, password), 2);
  return hash === account.localPasswordHash;
}

/** The proof of the password that deleting and changing send to the server. */
export async function masterPasswordServerHash(account: PasswordAccount, password: string): Promise<string> {
  return hashMasterPassword(password, await masterKeyOf(account, password), 1);
}

export const PASSWORD_CHANGE_UNCONFIRMED_MESSAGE =
  "The server did not confirm the change. It may have been applied: if your old master password no longer works, log in with the new one.";

/**
 * Re-wraps the same user key under the new master key, so no item needs
 * re-encryption; the key-derivation settings stay as they are. Resolves only
 * when the server confirmed the change.
 */
export async function changeMasterPassword(
  account: PasswordAccount,
  userKey: SymmetricKey,
  currentPassword: string,
  newPassword: string,
  newHint: string,
): Promise<void> {
  const masterPasswordHash = await masterPasswordServerHash(account, currentPassword);
  const newMasterKey = await masterKeyOf(account, newPassword);
  const body = {
    masterPasswordHash,
    newMasterPasswordHash: await hashMasterPassword(newPassword, newMasterKey, 1),
    masterPasswordHint: newHint === "" ? null : newHint,
    key: await wrapUserKey(userKey, newMasterKey),
  };
  try {
    await apiChangePassword(body);
  } catch (error) {
    if (mayHaveBeenApplied(error)) throw new Error(PASSWORD_CHANGE_UNCONFIRMED_MESSAGE, { cause: error });
    throw error;
  }
}
