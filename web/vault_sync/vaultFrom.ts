import { memberRoleFrom, type SyncHead } from "../server_api";
import {
  type DecryptedCipher,
  decryptCollection,
  decryptFolder,
  decryptSend,
  type DecryptedVault,
  type OrganizationSummary,
  sortByName,
  type UnlockedKeys,
} from "../vault_crypto";

/** The vault of decrypted items and the records beside them, which are few and decrypted here. */
export async function vaultFrom(head: SyncHead, ciphers: DecryptedCipher[], keys: UnlockedKeys): Promise<DecryptedVault> {
  const [folders, collections, sends] = await Promise.all([
    Promise.all(head.folders.map((folder) => decryptFolder(folder, keys.userKey))),
    Promise.all((head.collections ?? []).map((collection) => decryptCollection(collection, keys))),
    Promise.all((head.sends ?? []).map((send) => decryptSend(send, keys.userKey))),
  ]);
  const organizations: OrganizationSummary[] = (head.profile.organizations ?? []).map((membership) => ({
    id: membership.id,
    name: membership.name,
    enabled: membership.enabled,
    type: memberRoleFrom(membership.type),
  }));
  return {
    ciphers: sortByName(ciphers),
    folders: sortByName(folders),
    collections: sortByName(collections),
    organizations: sortByName(organizations),
    sends: sortByName(sends),
  };
}
