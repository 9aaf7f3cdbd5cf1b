// The in-memory vault: everything clients sent, kept as sent (never decrypted).
import { randomBytes, randomUUID } from "node:crypto";
import type { StoredPassword } from "./passwords.ts";

export const MemberType = { Owner: 0, Admin: 1, User: 2, Manager: 3 } as const;
export const MemberStatus = { Revoked: -1, Invited: 0, Accepted: 1, Confirmed: 2 } as const;
export const Provider = { Authenticator: 0, Email: 1, Remember: 5 } as const;

export interface EmailCode {
  code: string | null;
  sentAt: number;
  attempts: number;
}

export interface User {
  id: string;
  email: string;
  name: string;
  /** Null for a stub made by an invitation before the person registers. */
  password: StoredPassword | null;
  key: string | null;
  privateKey: string | null;
  publicKey: string | null;
  kdf: number;
  kdfIterations: number;
  kdfMemory: number | null;
  kdfParallelism: number | null;
  hint: string | null;
  securityStamp: string;
  creationDate: number;
  revisionDate: number;
  authenticator: { secret: string; lastUsedStep: number } | null;
  emailTwoFactor: EmailCode | null;
}

export interface Device {
  id: string;
  userId: string;
  identifier: string;
  name: string;
  type: number;
  refreshToken: string;
  remember: { token: string; expires: number } | null;
}

export interface Folder {
  id: string;
  userId: string;
  name: string;
  revisionDate: number;
}

export interface Cipher {
  id: string;
  userId: string | null;
  organizationId: string | null;
  type: number;
  key: string | null;
  name: string;
  notes: string | null;
  fields: unknown[] | null;
  passwordHistory: unknown[] | null;
  /** The details object of the item's type, as the client sent it. */
  data: Record<string, unknown>;
  reprompt: number;
  creationDate: number;
  revisionDate: number;
  deletedDate: number | null;
  /** Set while the item is archived; an update that does not send it back clears it. */
  archivedDate: number | null;
  /** Folders and favourites belong to each user, not to the item. */
  folderOf: Map<string, string>;
  favoriteOf: Set<string>;
  collectionIds: Set<string>;
}

export interface Attachment {
  id: string;
  cipherId: string;
  fileName: string;
  key: string | null;
  fileSize: number;
  bytes: Buffer | null;
}

export interface Send {
  id: string;
  userId: string;
  type: number;
  name: string;
  notes: string | null;
  /** The `text` or `file` object. */
  data: Record<string, unknown>;
  key: string;
  maxAccessCount: number | null;
  accessCount: number;
  password: StoredPassword | null;
  disabled: boolean;
  hideEmail: boolean | null;
  revisionDate: number;
  expirationDate: number | null;
  deletionDate: number;
  bytes: Buffer | null;
}

export interface Organization {
  id: string;
  name: string;
  billingEmail: string;
  privateKey: string | null;
  publicKey: string | null;
}

export interface Membership {
  id: string;
  userId: string;
  organizationId: string;
  type: number;
  status: number;
  key: string;
  accessAll: boolean;
}

export interface CollectionAccess {
  readOnly: boolean;
  hidePasswords: boolean;
  manage: boolean;
}

export interface Collection {
  id: string;
  organizationId: string;
  name: string;
  externalId: string | null;
  /** Access of members that do not see every collection, by user id. */
  users: Map<string, CollectionAccess>;
}

export function newId(): string {
  return randomUUID();
}

export function newSecurityStamp(): string {
  return randomUUID();
}

export function randomToken(bytes = 64): string {
  return randomBytes(bytes).toString("base64url");
}

export class Store {
  users = new Map<string, User>();
  devices = new Map<string, Device>();
  /** Refresh tokens a refresh replaced, by the device they belong to. */
  earlierRefreshTokens = new Map<string, string>();
  folders = new Map<string, Folder>();
  ciphers = new Map<string, Cipher>();
  attachments = new Map<string, Attachment>();
  sends = new Map<string, Send>();
  organizations = new Map<string, Organization>();
  memberships = new Map<string, Membership>();
  collections = new Map<string, Collection>();

  clear(): void {
    for (const table of [
      this.users,
      this.devices,
      this.earlierRefreshTokens,
      this.folders,
      this.ciphers,
      this.attachments,
      this.sends,
      this.organizations,
      this.memberships,
      this.collections,
    ]) {
      table.clear();
    }
  }

  userByEmail(email: string): User | undefined {
    const wanted = email.toLowerCase();
    for (const user of this.users.values()) if (user.email === wanted) return user;
    return undefined;
  }

  deviceOf(userId: string, identifier: string): Device | undefined {
    for (const d of this.devices.values()) if (d.userId === userId && d.identifier === identifier) return d;
    return undefined;
  }

  deviceByRefreshToken(token: string): Device | undefined {
    for (const d of this.devices.values()) if (d.refreshToken === token) return d;
    const earlier = this.earlierRefreshTokens.get(token);
    return earlier === undefined ? undefined : this.devices.get(earlier);
  }

  /** A refresh hands out a new token; the one it replaces stays valid until the security stamp resets. */
  rotateRefreshToken(device: Device, next: string): void {
    this.earlierRefreshTokens.set(device.refreshToken, device.id);
    device.refreshToken = next;
  }

  /** Ends every refresh token of the device, the earlier ones included. */
  replaceRefreshTokens(device: Device, next: string): void {
    for (const [token, id] of this.earlierRefreshTokens) if (id === device.id) this.earlierRefreshTokens.delete(token);
    device.refreshToken = next;
  }

  devicesOf(userId: string): Device[] {
    return [...this.devices.values()].filter((d) => d.userId === userId);
  }

  membership(userId: string, organizationId: string): Membership | undefined {
    for (const m of this.memberships.values()) {
      if (m.userId === userId && m.organizationId === organizationId) return m;
    }
    return undefined;
  }

  membershipsOf(userId: string): Membership[] {
    return [...this.memberships.values()].filter((m) => m.userId === userId);
  }

  membersOf(organizationId: string): Membership[] {
    return [...this.memberships.values()].filter((m) => m.organizationId === organizationId);
  }

  collectionsOf(organizationId: string): Collection[] {
    return [...this.collections.values()].filter((c) => c.organizationId === organizationId);
  }

  attachmentsOf(cipherId: string): Attachment[] {
    return [...this.attachments.values()].filter((a) => a.cipherId === cipherId);
  }

  deleteCipher(id: string): void {
    this.ciphers.delete(id);
    for (const a of this.attachmentsOf(id)) this.attachments.delete(a.id);
  }

  deleteMembership(m: Membership): void {
    this.memberships.delete(m.id);
    for (const c of this.collectionsOf(m.organizationId)) c.users.delete(m.userId);
  }

  deleteOrganization(id: string): void {
    for (const c of [...this.ciphers.values()]) if (c.organizationId === id) this.deleteCipher(c.id);
    for (const c of this.collectionsOf(id)) this.collections.delete(c.id);
    for (const m of this.membersOf(id)) this.memberships.delete(m.id);
    this.organizations.delete(id);
  }

  deleteUser(id: string): void {
    for (const c of [...this.ciphers.values()]) if (c.userId === id) this.deleteCipher(c.id);
    for (const f of [...this.folders.values()]) if (f.userId === id) this.folders.delete(f.id);
    for (const s of [...this.sends.values()]) if (s.userId === id) this.sends.delete(s.id);
    for (const m of this.membershipsOf(id)) this.deleteMembership(m);
    for (const d of this.devicesOf(id)) this.devices.delete(d.id);
    this.users.delete(id);
  }
}
