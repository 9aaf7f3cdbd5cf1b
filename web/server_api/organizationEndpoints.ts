import type { ServerCollection } from "../vault_crypto";
import { isJsonObject } from "./apiError";
import { apiRequest } from "./apiRequest";
import { EMPTY_BODY, type ExpectedAnswer, ORGANIZATION_SHAPE, recordOf } from "./replyShape";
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
  return apiRequest("POST", "/api/organizations", recordOf(ORGANIZATION_SHAPE), { body: { ...body, planType: 0 } });
}

export function apiLeaveOrganization(id: string): Promise<void> {
  return apiRequest("POST", `/api/organizations/${id}/leave`, EMPTY_BODY);
}

export function apiDeleteOrganization(id: string, masterPasswordHash: string): Promise<void> {
  return apiRequest("DELETE", `/api/organizations/${id}`, EMPTY_BODY, { body: { masterPasswordHash } });
}

/** A list answer's `data`; a record without it lists nothing. */
const LIST_DATA: ExpectedAnswer<unknown[]> = (reply) => recordOf<{ data?: unknown[] | null }>({ data: "array?" })(reply).data ?? [];

export async function apiGetMembers(id: string): Promise<ServerMember[]> {
  const members = (await apiRequest("GET", `/api/organizations/${id}/users?includeCollections=true`, LIST_DATA)) as ServerMember[];
  return members.map((member) => ({ ...member, type: memberRoleFrom(member.type) }));
}

export function apiInviteMembers(id: string, emails: string[], type: number, collections: MemberCollectionAccess[]): Promise<void> {
  return apiRequest("POST", `/api/organizations/${id}/users/invite`, EMPTY_BODY, {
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
export function apiGetUserPublicKey(userId: string): Promise<{ publicKey: string }> {
  return apiRequest("GET", `/api/users/${userId}/public-key`, recordOf({ publicKey: "string" }));
}

/** `key`: the organisation key RSA-encrypted to the member's public key. */
export function apiConfirmMember(id: string, memberId: string, key: string): Promise<void> {
  return apiRequest("POST", `/api/organizations/${id}/users/${memberId}/confirm`, EMPTY_BODY, { body: { key } });
}

export function apiRemoveMember(id: string, memberId: string): Promise<void> {
  return apiRequest("DELETE", `/api/organizations/${id}/users/${memberId}`, EMPTY_BODY);
}

export async function apiGetCollections(id: string): Promise<ServerCollection[]> {
  return (await apiRequest("GET", `/api/organizations/${id}/collections`, LIST_DATA)) as ServerCollection[];
}

export function apiCreateCollection(id: string, name: string, users: CollectionUser[] = []): Promise<{ id: string }> {
  const body: CollectionBody = { name, externalId: null, groups: [], users };
  return apiRequest("POST", `/api/organizations/${id}/collections`, SAVED_COLLECTION, { body });
}

/** The server answers a saved collection with its details; a sync brings what the client reads. */
const SAVED_COLLECTION = recordOf<{ id: string }>({ id: "string" });

/** A collection's details, whose groups and users a rename sends back. */
const COLLECTION_ACCESS: ExpectedAnswer<{ externalId?: unknown; groups: unknown[]; users: unknown[] }> = ({ body }) => {
  if (!isJsonObject(body) || !Array.isArray(body.groups) || !Array.isArray(body.users)) {
    throw new Error(UNREADABLE_COLLECTION_ACCESS_MESSAGE);
  }
  return { externalId: body.externalId, groups: body.groups, users: body.users };
};

/**
 * Renames a collection, keeping the server's group and user assignments. The
 * server replaces the assignments with what the body lists, so a rename whose
 * assignments cannot be read fails rather than strip everyone's access.
 */
export async function apiUpdateCollection(id: string, collectionId: string, name: string): Promise<{ id: string }> {
  const path = `/api/organizations/${id}/collections/${collectionId}`;
  const details = await apiRequest("GET", `${path}/details`, COLLECTION_ACCESS);
  const body: CollectionBody = {
    name,
    externalId: typeof details.externalId === "string" ? details.externalId : null,
    groups: details.groups,
    users: details.users as CollectionUser[],
  };
  return apiRequest("PUT", path, SAVED_COLLECTION, { body });
}

export function apiDeleteCollection(id: string, collectionId: string): Promise<void> {
  return apiRequest("DELETE", `/api/organizations/${id}/collections/${collectionId}`, EMPTY_BODY);
}
