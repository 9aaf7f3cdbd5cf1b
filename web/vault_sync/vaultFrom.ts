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

// Records decrypted here go a slice at a time, the page's own work between
// the slices: a server may send a hundred thousand folders, which decrypted
// in one go would hold the page's thread for a second and more.
const RECORDS_PER_TURN = 2_000;

async function inTurns<T, R>(records: readonly T[], decrypt: (record: T) => Promise<R>): Promise<R[]> {
  const done: R[] = [];
  for (let at = 0; at < records.length; at += RECORDS_PER_TURN) {
    if (at > 0) await new Promise((turn) => setTimeout(turn, 0));
    for (const record of await Promise.all(records.slice(at, at + RECORDS_PER_TURN).map(decrypt))) done.push(record);
  }
  return done;
}

/**
 * The vault of decrypted items and the records beside them, which are few and
 * decrypted here. An organisation whose key the account could not open is
 * kept, marked, with its items and collections left out: they would only be
 * rows that cannot be read.
 */
export async function vaultFrom(head: SyncHead, ciphers: DecryptedCipher[], keys: UnlockedKeys): Promise<DecryptedVault> {
  const organizations: OrganizationSummary[] = (head.profile.organizations ?? []).map((membership) => ({
    id: membership.id,
    name: membership.name,
    enabled: membership.enabled,
    type: memberRoleFrom(membership.type),
    keyOpened: keys.orgKeys.has(membership.id),
  }));
  const unopened = new Set(organizations.filter((org) => !org.keyOpened).map((org) => org.id));
  const readable = (record: { organizationId?: string | null }) => !record.organizationId || !unopened.has(record.organizationId);
  const [folders, collections, sends] = await Promise.all([
    inTurns(head.folders, (folder) => decryptFolder(folder, keys.userKey)),
    Promise.all((head.collections ?? []).filter(readable).map((collection) => decryptCollection(collection, keys))),
    Promise.all((head.sends ?? []).map((send) => decryptSend(send, keys.userKey))),
  ]);
  return {
    ciphers: sortByName(ciphers.filter(readable)),
    folders: sortByName(folders),
    collections: sortByName(collections),
    organizations: sortByName(organizations),
    sends: sortByName(sends),
  };
}
