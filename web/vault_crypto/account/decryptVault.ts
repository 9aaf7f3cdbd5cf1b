import { memberRoleFrom, type SyncData } from "../../server_api";
import {
  decryptCipher,
  decryptCollection,
  decryptFolder,
  decryptSend,
  type DecryptedVault,
  type OrganizationSummary,
  sortByName,
  type UnlockedKeys,
} from "..";

/** Decrypts every record at once; a record that fails keeps its place under its marker name. */
export async function decryptVault(sync: SyncData, keys: UnlockedKeys): Promise<DecryptedVault> {
  const [ciphers, folders, collections, sends] = await Promise.all([
    Promise.all(sync.ciphers.map((cipher) => decryptCipher(cipher, keys))),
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
