import { type SyncData } from "../server_api";
import { toBase64 } from "../bytes";
import { decryptBytes, rsaDecryptor, sha256, SYMMETRIC_KEY_BYTES, SymmetricKey, type UnlockedKeys, wipeKey } from "../vault_crypto";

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

/**
 * What this device has seen of one of the account's organisations. The
 * server hands out each membership's key, encrypted to the user's public key,
 * which it holds: a key of its own would open to this client as well, and
 * everything shared with the organisation would then be the server's to read.
 * So the first key an organisation has here stays its key.
 */
export interface SeenOrganization {
  /** The digest of the organisation's key: the one made here at its creation, else the first one received. */
  key?: string;
  /** The digest of the other key last refused, so that a refusal is told once. */
  refused?: string;
  /** Whether the last answer listed the account as a member. */
  member: boolean;
}

/** By organisation id; kept with the account's protected data. */
export type SeenOrganizations = Readonly<Record<string, SeenOrganization>>;

export interface NamedOrganization {
  id: string;
  name: string;
}

/** What an answer's memberships bring that the user is to be told. */
export interface OrganizationNews {
  /** Memberships this device had not seen listed (none in the first answer it records: it has nothing to compare with). */
  joined: NamedOrganization[];
  /** Organisations whose key is not the one this device first had, refused for the first time. */
  refused: NamedOrganization[];
  /** The entries the answer changed, to be put over the record. */
  changes: Record<string, SeenOrganization>;
}

export interface CheckedKeys {
  keys: UnlockedKeys;
  news: OrganizationNews;
}

/** How an organisation's key is recorded: the base64 SHA-256 of its bytes, which tells it apart and opens nothing. */
export async function organizationKeyDigest(key: SymmetricKey): Promise<string> {
  return toBase64(await sha256(key.key));
}

/**
 * The user key and every organisation key the private key opens and this
 * device takes: a key unlike the one `seen` holds for its organisation is
 * refused, and that organisation gets none (its items stay closed, and
 * nothing can be encrypted for it). `seen` null: nothing recorded yet.
 */
export async function buildUnlockedKeys(
  userKey: SymmetricKey,
  sync: Pick<SyncData, "profile"> | null | undefined,
  fallbackPrivateKey: string | null | undefined,
  seen: SeenOrganizations | null,
): Promise<CheckedKeys> {
  const orgKeys = new Map<string, SymmetricKey>();
  const news: OrganizationNews = { joined: [], refused: [], changes: {} };
  const privateKey = await decryptPrivateKey(sync?.profile?.privateKey || fallbackPrivateKey, userKey);
  // Without an answer there are no memberships to judge, and none is gone.
  if (!sync) return { keys: { userKey, orgKeys }, news };
  const memberships = sync.profile.organizations ?? [];
  // Imported once: an account may belong to thousands of organisations.
  const open = privateKey ? rsaDecryptor(privateKey) : null;
  for (const membership of memberships) {
    const before = seen?.[membership.id];
    const entry: SeenOrganization = { ...before, member: true };
    const named = { id: membership.id, name: membership.name ?? "" };
    if (seen && !before?.member) news.joined.push(named);
    const key = open && membership.key ? await openOrganizationKey(membership.id, membership.key, open) : null;
    if (key) {
      const digest = await organizationKeyDigest(key);
      if (entry.key === undefined || entry.key === digest) {
        entry.key = digest;
        delete entry.refused;
        orgKeys.set(membership.id, key);
      } else {
        wipeKey(key);
        if (entry.refused !== digest) news.refused.push(named);
        entry.refused = digest;
      }
    }
    if (!sameSeen(before, entry)) news.changes[membership.id] = entry;
  }
  // A membership the answer leaves out keeps its key: should it come back, it comes back with that key.
  const listed = new Set(memberships.map((membership) => membership.id));
  for (const [id, before] of Object.entries(seen ?? {})) {
    if (!listed.has(id) && before.member) news.changes[id] = { ...before, member: false };
  }
  return { keys: { userKey, orgKeys }, news };
}

async function openOrganizationKey(
  id: string,
  encrypted: string,
  open: (text: string, length: number) => Promise<Uint8Array>,
): Promise<SymmetricKey | null> {
  try {
    return new SymmetricKey(await open(encrypted, SYMMETRIC_KEY_BYTES));
  } catch (error) {
    // The vault then leaves its items and collections out and says so.
    console.warn("Could not decrypt organization key", id, error);
    return null;
  }
}

function sameSeen(a: SeenOrganization | undefined, b: SeenOrganization): boolean {
  return !!a && a.key === b.key && a.refused === b.refused && a.member === b.member;
}
