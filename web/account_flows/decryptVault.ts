import { memberRoleFrom, type SyncData, type SyncHead } from "../server_api";
import { decryptCipherChunk, type DecryptedCipher } from "../vault_crypto";
import {
  decryptCollection,
  decryptFolder,
  decryptSend,
  type DecryptedVault,
  type OrganizationSummary,
  sortByName,
  type UnlockedKeys,
} from "../vault_crypto";

/**
 * Decrypts every record of a parsed sync on this thread; a record that fails
 * keeps its place under its marker name. A sync answer's bytes go through
 * the workers instead (openSyncBody).
 */
export async function decryptVault(sync: SyncData, keys: UnlockedKeys): Promise<DecryptedVault> {
  return vaultFrom(sync, decryptCipherChunk(sync.ciphers, keys), keys);
}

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
