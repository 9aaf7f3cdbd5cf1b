import { wipeKey } from "./keyedCipherState";
import { decryptBytesSync } from "./symmetricCrypto";
import { SymmetricKey } from "./symmetricKey";

/** The keys of an unlocked vault: the user key and each organisation's key. */
export interface UnlockedKeys {
  userKey: SymmetricKey;
  orgKeys: Map<string, SymmetricKey>;
}

export function ownerKey(keys: UnlockedKeys, organizationId: string | null | undefined): SymmetricKey {
  if (!organizationId) return keys.userKey;
  const key = keys.orgKeys.get(organizationId);
  if (!key) throw new Error("Missing organization key");
  return key;
}

/** The key of an item: its own key unwrapped by the owner key, else the owner key itself. */
export async function cipherKey(keys: UnlockedKeys, item: { organizationId?: string | null; key?: string | null }): Promise<SymmetricKey> {
  return cipherKeySync(keys, item);
}

export function cipherKeySync(keys: UnlockedKeys, item: { organizationId?: string | null; key?: string | null }): SymmetricKey {
  const owner = ownerKey(keys, item.organizationId);
  if (!item.key) return owner;
  return new SymmetricKey(decryptBytesSync(item.key, owner));
}

/** A lock's end of a vault's keys: their bytes overwritten, so none can be used again. */
export function wipeUnlockedKeys(keys: UnlockedKeys): void {
  wipeKey(keys.userKey);
  for (const key of keys.orgKeys.values()) wipeKey(key);
}
