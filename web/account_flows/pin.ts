import {
  decryptBytes,
  deriveKeyFromSecret,
  encryptBytes,
  serializeEncryptedString,
  stretchKey,
  SymmetricKey,
  wipeKey,
} from "../vault_crypto";
import type { AccountKeyRecord } from "./accountKeyRecord";

type PinAccount = Pick<AccountKeyRecord, "email" | "kdf">;

/** The PIN goes through the account's own key derivation, salted with the e-mail exactly as stored. */
export async function derivePinKey(pin: string, account: PinAccount): Promise<SymmetricKey> {
  return stretchKey(await deriveKeyFromSecret(pin, account.email, account.kdf));
}

export async function protectUserKeyWithPin(userKey: SymmetricKey, pin: string, account: PinAccount): Promise<string> {
  const pinKey = await derivePinKey(pin, account);
  try {
    return serializeEncryptedString(await encryptBytes(userKey.key, pinKey));
  } finally {
    wipeKey(pinKey);
  }
}

export async function userKeyFromPin(
  account: PinAccount & Pick<AccountKeyRecord, "pinProtectedUserKey">,
  pin: string,
): Promise<SymmetricKey> {
  const protectedKey = account.pinProtectedUserKey;
  if (!protectedKey) throw new Error("PIN unlock is not set up");
  const pinKey = await derivePinKey(pin, account);
  try {
    return new SymmetricKey(await decryptBytes(protectedKey, pinKey));
  } catch {
    throw new Error("Invalid PIN");
  } finally {
    wipeKey(pinKey);
  }
}
