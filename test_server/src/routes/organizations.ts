// /api/organizations: organisations, their members and collections; /api/users public keys.
import { collectionAccess, confirmedMembership, hasFullAccess } from "../access.ts";
import { refuse } from "../errors.ts";
import { jsonBody, type Ctx, type Router } from "../http.ts";
import { checkShape, type Body } from "../shape.ts";
import { MemberStatus, MemberType, newId, type Collection, type Membership, type Organization } from "../store.ts";
import { collectionDetailsJson, collectionJson, organizationJson, reportedType, twoFactorEnabled } from "../views.ts";
import { confirmPassword, isLastOwner } from "./accounts.ts";
import { newUser } from "./identity.ts";

type Role = "owner" | "admin" | "manager" | "allAccessManager";

function allows(m: Membership, role: Role): boolean {
  if (m.type === MemberType.Owner) return true;
  if (role === "owner") return false;
  if (m.type === MemberType.Admin) return true;
  if (role === "admin" || m.type !== MemberType.Manager) return false;
  return role === "manager" || m.accessAll;
}

/** The caller's confirmed membership with at least `role`; anything less is answered as not found. */
function requireRole(ctx: Ctx, role: Role): Membership {
  const m = confirmedMembership(ctx.app.store, ctx.user, ctx.params.orgId);
  if (!m || !allows(m, role)) throw refuse("Resource not found.", 404);
  return m;
}

function createOrganization(ctx: Ctx) {
  const { app, user } = ctx;
  const body = jsonBody(ctx, {
    name: "string",
    billingEmail: "string",
    collectionName: "string",
    key: "string",
    keys: "object?",
    planType: "numstr",
  });
  if (body.keys) checkShape(body.keys, { publicKey: "string", encryptedPrivateKey: "string" });
  const org: Organization = {
    id: ctx.seedId ?? newId(),
    name: body.name,
    billingEmail: body.billingEmail,
    privateKey: body.keys?.encryptedPrivateKey ?? null,
    publicKey: body.keys?.publicKey ?? null,
  };
  app.store.organizations.set(org.id, org);
  const owner: Membership = {
    id: newId(),
    userId: user.id,
    organizationId: org.id,
    type: MemberType.Owner,
    status: MemberStatus.Confirmed,
    key: body.key,
    accessAll: true,
  };
  app.store.memberships.set(owner.id, owner);
  const collection: Collection = {
    id: newId(),
    organizationId: org.id,
    name: body.collectionName,
    externalId: null,
    users: new Map(),
  };
  app.store.collections.set(collection.id, collection);
  app.touch(user);
  return organizationJson(org);
}

function memberJson(ctx: Ctx, m: Membership, withCollections: boolean) {
  const user = ctx.app.store.users.get(m.userId)!;
  const collections = withCollections
    ? ctx.app.store
        .collectionsOf(m.organizationId)
        .filter((c) => c.users.has(m.userId))
        .map((c) => ({ id: c.id, ...c.users.get(m.userId)! }))
    : [];
  return {
    id: m.id,
    userId: m.userId,
    name: user.name,
    email: user.email,
    externalId: null,
    avatarColor: null,
    groups: [],
    collections,
    status: m.status,
    type: reportedType(m.type),
    accessAll: m.accessAll,
    twoFactorEnabled: twoFactorEnabled(user),
    resetPasswordEnrolled: false,
    hasMasterPassword: user.password !== null,
    ssoBound: false,
    accessSecretsManager: false,
    object: "organizationUserUserDetails",
  };
}

function listMembers(ctx: Ctx) {
  requireRole(ctx, "allAccessManager");
  const withCollections = ctx.query.get("includeCollections") === "true";
  const data = ctx.app.store.membersOf(ctx.params.orgId).map((m) => memberJson(ctx, m, withCollections));
  return { data, object: "list", continuationToken: null };
}

function checkAccessEntry(entry: unknown): Body {
  return checkShape(entry, { id: "string", readOnly: "boolean", hidePasswords: "boolean", manage: "boolean?" });
}

function access(entry: Body) {
  return { readOnly: entry.readOnly, hidePasswords: entry.hidePasswords, manage: entry.manage ?? false };
}

function invite(ctx: Ctx) {
  const { app } = ctx;
  const caller = requireRole(ctx, "admin");
  const body = jsonBody(ctx, {
    emails: "array",
    groups: "array",
    type: "numstr",
    collections: "array?",
    accessAll: "boolean?",
    permissions: "object?",
  });
  const collections = ((body.collections ?? []) as unknown[]).map(checkAccessEntry);
  const rawType = String(body.type).trim();
  const type = { "0": MemberType.Owner, "1": MemberType.Admin, "2": MemberType.User, "3": MemberType.Manager, "4": MemberType.Manager }[
    rawType
  ];
  if (type === undefined) throw refuse("Invalid type");
  if (type !== MemberType.User && caller.type !== MemberType.Owner) {
    throw refuse("Only Owners can invite Managers, Admins or Owners");
  }
  // The custom role with every collection permission is a manager of all collections.
  const permissions = body.permissions ?? {};
  const accessAll =
    rawType === "4"
      ? permissions.editAnyCollection === true && permissions.deleteAnyCollection === true && permissions.createNewCollections === true
      : body.accessAll === true;

  for (const email of body.emails as unknown[]) {
    const address = String(email).toLowerCase();
    let status: number = MemberStatus.Invited;
    let user = app.store.userByEmail(address);
    if (user) {
      if (app.store.membership(user.id, ctx.params.orgId)) throw refuse(`User already in organization: ${address}`);
      // Without mail nobody can follow an invitation link, so existing accounts are accepted at once.
      if (!app.settings.mailEnabled && user.password) status = MemberStatus.Accepted;
    } else {
      user = newUser(app, address);
      app.store.users.set(user.id, user);
    }
    const m: Membership = {
      id: newId(),
      userId: user.id,
      organizationId: ctx.params.orgId,
      type,
      status,
      key: "",
      accessAll,
    };
    if (!accessAll) {
      for (const entry of collections) {
        const c = app.store.collections.get(entry.id);
        if (!c || c.organizationId !== ctx.params.orgId) throw refuse("Collection not found in Organization");
        c.users.set(user.id, access(entry));
      }
    }
    app.store.memberships.set(m.id, m);
  }
}

function memberOfRoute(ctx: Ctx, missing: string): Membership {
  const m = ctx.app.store.memberships.get(ctx.params.memberId);
  if (!m || m.organizationId !== ctx.params.orgId) throw refuse(missing);
  return m;
}

function confirm(ctx: Ctx) {
  const caller = requireRole(ctx, "admin");
  const body = jsonBody(ctx, { key: "string?" });
  const m = memberOfRoute(ctx, "The specified user isn't a member of the organization");
  if (m.type !== MemberType.User && caller.type !== MemberType.Owner) {
    throw refuse("Only Owners can confirm Managers, Admins or Owners");
  }
  if (m.status !== MemberStatus.Accepted) throw refuse("User in invalid state");
  if (body.key == null) throw refuse("Invalid key provided");
  m.status = MemberStatus.Confirmed;
  m.key = body.key;
}

function removeMember(ctx: Ctx) {
  const caller = requireRole(ctx, "admin");
  const m = memberOfRoute(ctx, "User to delete isn't member of the organization");
  if (m.type !== MemberType.User && caller.type !== MemberType.Owner) {
    throw refuse("Only Owners can delete Admins or Owners");
  }
  if (m.type === MemberType.Owner && isLastOwner(ctx.app, m.userId, m.organizationId)) {
    throw refuse("Can't delete the last owner");
  }
  ctx.app.store.deleteMembership(m);
}

function publicKey(ctx: Ctx) {
  const user = ctx.app.store.users.get(ctx.params.userId);
  if (!user) throw refuse("User doesn't exist", 404);
  if (!user.publicKey) throw refuse("User has no public_key", 404);
  return { userId: user.id, publicKey: user.publicKey, object: "userKey" };
}

function listCollections(ctx: Ctx) {
  requireRole(ctx, "allAccessManager");
  return { data: ctx.app.store.collectionsOf(ctx.params.orgId).map(collectionJson), object: "list", continuationToken: null };
}

function collectionBody(ctx: Ctx): Body {
  const body = jsonBody(ctx, { name: "string", groups: "array", users: "array", externalId: "string?", id: "string?" });
  (body.users as unknown[]).forEach(checkAccessEntry);
  return body;
}

/** Replaces who may use the collection with the members listed in the body. */
function assignUsers(ctx: Ctx, collection: Collection, users: Body[]): void {
  collection.users.clear();
  for (const entry of users) {
    const m = ctx.app.store.memberships.get(entry.id);
    if (!m || m.organizationId !== collection.organizationId) throw refuse("User is not part of organization");
    if (m.accessAll) continue;
    collection.users.set(m.userId, access(entry));
  }
}

function createCollection(ctx: Ctx) {
  const caller = requireRole(ctx, "manager");
  const body = collectionBody(ctx);
  const collection: Collection = {
    id: ctx.seedId ?? newId(),
    organizationId: ctx.params.orgId,
    name: body.name,
    externalId: body.externalId ?? null,
    users: new Map(),
  };
  assignUsers(ctx, collection, body.users);
  // A manager without access to all collections keeps access to the one they made.
  if (caller.type === MemberType.Manager && !caller.accessAll) {
    collection.users.set(caller.userId, { readOnly: false, hidePasswords: false, manage: false });
  }
  ctx.app.store.collections.set(collection.id, collection);
  return collectionDetailsJson(ctx.app, ctx.user, collection);
}

/** The collection of the route, for an owner, an admin or a manager who can reach it. */
function managedCollection(ctx: Ctx): Collection {
  const caller = requireRole(ctx, "manager");
  const collection = ctx.app.store.collections.get(ctx.params.collectionId);
  if (!collection || collection.organizationId !== ctx.params.orgId) throw refuse("Collection not found");
  if (!hasFullAccess(caller) && !collectionAccess(ctx.app.store, ctx.user, collection)) {
    throw refuse("Resource not found.", 404);
  }
  return collection;
}

function collectionDetails(ctx: Ctx) {
  const collection = managedCollection(ctx);
  const members = ctx.app.store.membersOf(collection.organizationId);
  const users = [...collection.users].map(([userId, a]) => ({
    id: members.find((m) => m.userId === userId)?.id,
    ...a,
  }));
  return {
    ...collectionJson(collection),
    assigned: true,
    users,
    groups: [],
    unmanaged: false,
    object: "collectionAccessDetails",
  };
}

function updateCollection(ctx: Ctx) {
  const collection = managedCollection(ctx);
  const body = collectionBody(ctx);
  collection.name = body.name;
  collection.externalId = body.externalId ?? null;
  assignUsers(ctx, collection, body.users);
  return collectionDetailsJson(ctx.app, ctx.user, collection);
}

function deleteCollection(ctx: Ctx) {
  const collection = managedCollection(ctx);
  for (const cipher of ctx.app.store.ciphers.values()) cipher.collectionIds.delete(collection.id);
  ctx.app.store.collections.delete(collection.id);
}

function leave(ctx: Ctx) {
  const m = ctx.app.store.membership(ctx.user.id, ctx.params.orgId);
  if (!m) throw refuse("User not part of organization");
  if (m.type === MemberType.Owner && isLastOwner(ctx.app, m.userId, m.organizationId)) {
    throw refuse("The last owner can't leave");
  }
  ctx.app.store.deleteMembership(m);
}

function deleteOrganization(ctx: Ctx) {
  requireRole(ctx, "owner");
  const body = jsonBody(ctx, { masterPasswordHash: "string?", otp: "string?" });
  confirmPassword(ctx.user, body.masterPasswordHash);
  ctx.app.store.deleteOrganization(ctx.params.orgId);
}

export function organizationRoutes(router: Router): void {
  const org = "/api/organizations/:orgId";
  router
    .add("POST", "/api/organizations", createOrganization)
    .add("DELETE", org, deleteOrganization)
    .add("POST", `${org}/leave`, leave)
    .add("GET", `${org}/users`, listMembers)
    .add("POST", `${org}/users/invite`, invite)
    .add("POST", `${org}/users/:memberId/confirm`, confirm)
    .add("DELETE", `${org}/users/:memberId`, removeMember)
    .add("GET", `${org}/collections`, listCollections)
    .add("POST", `${org}/collections`, createCollection)
    .add("GET", `${org}/collections/:collectionId/details`, collectionDetails)
    .add("PUT", `${org}/collections/:collectionId`, updateCollection)
    .add("DELETE", `${org}/collections/:collectionId`, deleteCollection)
    .add("GET", "/api/users/:userId/public-key", publicKey);
}
