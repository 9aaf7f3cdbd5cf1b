import { memberRoleFrom, type SyncData } from "../server_api";
import { decryptCiphers } from "../vault_crypto";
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
 * Decrypts every record; a record that fails keeps its place under its marker
 * name. The items, nearly all of the work, go through the worker pool.
 */
export async function decryptVault(sync: SyncData, keys: UnlockedKeys): Promise<DecryptedVault> {
  const [ciphers, folders, collections, sends] = await Promise.all([
    decryptCiphers(sync.ciphers, keys),
    Promise.all(sync.folders.map((folder) => decryptFolder(folder, keys.userKey))),
    Promise.all((sync.collections ?? []).map((collection) => decryptCollection(collection, keys))),
    Promise.all((sync.sends ?? []).map((send) => decryptSend(send, keys.userKey))),
  ]);
  const organizations: OrganizationSummary[] = (sync.profile.organizations ?? []).map((membership) => ({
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
