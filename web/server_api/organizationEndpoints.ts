import type { ServerCollection } from "../vault_crypto";
import { isJsonObject } from "./apiError";
import { apiRequest } from "./apiRequest";
import { memberRoleFrom, type ServerMember } from "./syncData";

export const UNREADABLE_COLLECTION_ACCESS_MESSAGE = "The collection's access could not be read";

export interface OrganizationBody {
  name: string;
  billingEmail: string;
  /** The first collection's name, encrypted under the new organisation key. */
  collectionName: string;
  /** The organisation key RSA-encrypted to the creator's public key. */
  key: string;
  keys: { publicKey: string; encryptedPrivateKey: string };
}

/** A collection a new member is given. */
export interface MemberCollectionAccess {
  id: string;
  readOnly: boolean;
}

/** A user's access to a collection, as the collection details list it. */
export interface CollectionUser {
  id: string;
  readOnly: boolean;
  hidePasswords: boolean;
  manage?: boolean;
  [member: string]: unknown;
}

export interface CollectionBody {
  /** Encrypted under the organisation key. */
  name: string;
  externalId: string | null;
  groups: unknown[];
  users: CollectionUser[];
}

export function apiCreateOrganization(body: OrganizationBody): Promise<{ id: string }> {
  return apiRequest("POST", "/api/organizations", { body: { ...body, planType: 0 } });
}

export function apiLeaveOrganization(id: string): Promise<unknown> {
  return apiRequest("POST", `/api/organizations/${id}/leave`);
}

export function apiDeleteOrganization(id: string, masterPasswordHash: string): Promise<unknown> {
  return apiRequest("DELETE", `/api/organizations/${id}`, { body: { masterPasswordHash } });
}

function listData(reply: unknown): unknown[] {
  return isJsonObject(reply) && Array.isArray(reply.data) ? reply.data : [];
}

export async function apiGetMembers(id: string): Promise<ServerMember[]> {
  const reply = await apiRequest("GET", `/api/organizations/${id}/users?includeCollections=true`);
  return (listData(reply) as ServerMember[]).map((member) => ({ ...member, type: memberRoleFrom(member.type) }));
}

export function apiInviteMembers(id: string, emails: string[], type: number, collections: MemberCollectionAccess[]): Promise<unknown> {
  return apiRequest("POST", `/api/organizations/${id}/users/invite`, {
    body: {
      emails,
      type,
      collections: collections.map((c) => ({ id: c.id, readOnly: c.readOnly, hidePasswords: false, manage: false })),
      groups: [],
      accessAll: false,
      accessSecretsManager: false,
      permissions: {},
    },
  });
}

/** base64 of the user's SPKI public key. */
export async function apiGetUserPublicKey(userId: string): Promise<{ publicKey: string }> {
  return apiRequest("GET", `/api/users/${userId}/public-key`);
}

/** `key`: the organisation key RSA-encrypted to the member's public key. */
export function apiConfirmMember(id: string, memberId: string, key: string): Promise<unknown> {
  return apiRequest("POST", `/api/organizations/${id}/users/${memberId}/confirm`, { body: { key } });
}

export function apiRemoveMember(id: string, memberId: string): Promise<unknown> {
  return apiRequest("DELETE", `/api/organizations/${id}/users/${memberId}`);
}

export async function apiGetCollections(id: string): Promise<ServerCollection[]> {
  return listData(await apiRequest("GET", `/api/organizations/${id}/collections`)) as ServerCollection[];
}

export function apiCreateCollection(id: string, name: string, users: CollectionUser[] = []): Promise<unknown> {
  const body: CollectionBody = { name, externalId: null, groups: [], users };
  return apiRequest("POST", `/api/organizations/${id}/collections`, { body });
}

/**
 * Renames a collection, keeping the server's group and user assignments. The
 * server replaces the assignments with what the body lists, so a rename whose
 * assignments cannot be read fails rather than strip everyone's access.
 */
export async function apiUpdateCollection(id: string, collectionId: string, name: string): Promise<unknown> {
  const path = `/api/organizations/${id}/collections/${collectionId}`;
  const details = await apiRequest("GET", `${path}/details`);
  if (!isJsonObject(details) || !Array.isArray(details.groups) || !Array.isArray(details.users)) {
    throw new Error(UNREADABLE_COLLECTION_ACCESS_MESSAGE);
  }
  const body: CollectionBody = {
    name,
    externalId: typeof details.externalId === "string" ? details.externalId : null,
    groups: details.groups,
    users: details.users as CollectionUser[],
  };
  return apiRequest("PUT", path, { body });
}

export function apiDeleteCollection(id: string, collectionId: string): Promise<unknown> {
  return apiRequest("DELETE", `/api/organizations/${id}/collections/${collectionId}`);
}
