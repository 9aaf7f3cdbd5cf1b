// Who may see and change what: personal items belong to their user; organisation
// items are reached through a confirmed membership, either with access to every
// collection or through the collections the member was given.
import type { Store, Cipher, Collection, CollectionAccess, Membership, User } from "./store.ts";
import { MemberStatus, MemberType } from "./store.ts";

export interface CipherAccess {
  write: boolean;
  viewPassword: boolean;
}

export function hasFullAccess(m: Membership): boolean {
  return m.accessAll || m.type === MemberType.Owner || m.type === MemberType.Admin;
}

export function confirmedMembership(store: Store, user: User, organizationId: string): Membership | undefined {
  const m = store.membership(user.id, organizationId);
  return m && m.status === MemberStatus.Confirmed ? m : undefined;
}

/** The user's access to one collection, or null when it is out of reach. */
export function collectionAccess(store: Store, user: User, collection: Collection): CollectionAccess | null {
  const m = confirmedMembership(store, user, collection.organizationId);
  if (!m) return null;
  if (hasFullAccess(m)) {
    return { readOnly: false, hidePasswords: false, manage: m.type !== MemberType.User };
  }
  return collection.users.get(user.id) ?? null;
}

export function cipherAccess(store: Store, user: User, cipher: Cipher): CipherAccess | null {
  if (cipher.organizationId === null) {
    return cipher.userId === user.id ? { write: true, viewPassword: true } : null;
  }
  let reached = false;
  const found: CipherAccess = { write: false, viewPassword: false };
  for (const id of cipher.collectionIds) {
    const collection = store.collections.get(id);
    const access = collection && collectionAccess(store, user, collection);
    if (!access) continue;
    reached = true;
    found.write ||= !access.readOnly;
    found.viewPassword ||= !access.hidePasswords;
  }
  const m = confirmedMembership(store, user, cipher.organizationId);
  if (m && hasFullAccess(m)) return { write: true, viewPassword: true };
  return reached ? found : null;
}

export function visibleCiphers(store: Store, user: User): Cipher[] {
  return [...store.ciphers.values()].filter((c) => cipherAccess(store, user, c) !== null);
}

export function visibleCollections(store: Store, user: User): Array<[Collection, CollectionAccess]> {
  const out: Array<[Collection, CollectionAccess]> = [];
  for (const collection of store.collections.values()) {
    const access = collectionAccess(store, user, collection);
    if (access) out.push([collection, access]);
  }
  return out;
}
