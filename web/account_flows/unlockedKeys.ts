import { type SyncData } from "../server_api";
import { decryptBytes, rsaDecrypt, SYMMETRIC_KEY_BYTES, SymmetricKey, type UnlockedKeys } from "../vault_crypto";

/** The RSA private key (PKCS#8), or null when there is none or it cannot be decrypted. */
export async function decryptPrivateKey(encryptedPrivateKey: string | null | undefined, userKey: SymmetricKey): Promise<Uint8Array | null> {
  if (!encryptedPrivateKey) return null;
  try {
    return await decryptBytes(encryptedPrivateKey, userKey);
  } catch (error) {
    console.warn("Could not decrypt private key", error);
    return null;
  }
}

/** The user key and every organisation key the private key opens. */
export async function buildUnlockedKeys(
  userKey: SymmetricKey,
  sync: Pick<SyncData, "profile"> | null | undefined,
  fallbackPrivateKey: string | null | undefined,
): Promise<UnlockedKeys> {
  const orgKeys = new Map<string, SymmetricKey>();
  const privateKey = await decryptPrivateKey(sync?.profile?.privateKey || fallbackPrivateKey, userKey);
  if (privateKey && sync) {
    for (const membership of sync.profile.organizations ?? []) {
      if (!membership.key) continue;
      try {
        orgKeys.set(membership.id, new SymmetricKey(await rsaDecrypt(membership.key, privateKey, SYMMETRIC_KEY_BYTES)));
      } catch (error) {
        // The vault then leaves its items and collections out and says so.
        console.warn("Could not decrypt organization key", membership.id, error);
      }
    }
  }
  return { userKey, orgKeys };
}
