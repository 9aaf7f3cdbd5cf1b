// The JSON the server answers with for each kind of record.
import { cipherAccess, collectionAccess, type CipherAccess } from "./access.ts";
import type { App } from "./app.ts";
import { formatDate, formatOptionalDate } from "./dates.ts";
import type { Attachment, Cipher, Collection, Membership, Organization, Send, User } from "./store.ts";
import { MemberStatus, MemberType } from "./store.ts";

/** Managers are reported with the custom-role number. */
export function reportedType(type: number): number {
  return type === MemberType.Manager ? 4 : type;
}

export function displaySize(bytes: number): string {
  const units = ["bytes", "KB", "MB", "GB", "TB", "PB"];
  let size = bytes;
  let unit = 0;
  while (size > 1024 && unit < units.length - 1) {
    size /= 1024;
    unit += 1;
  }
  return `${size.toFixed(2)} ${units[unit]}`;
}

export function twoFactorEnabled(user: User): boolean {
  return user.authenticator !== null || user.emailTwoFactor !== null;
}

export function profileJson(app: App, user: User) {
  const organizations = app.store
    .membershipsOf(user.id)
    .filter((m) => m.status === MemberStatus.Confirmed)
    .map((m) => profileOrganizationJson(app, m));
  return {
    _status: 0,
    id: user.id,
    name: user.name,
    email: user.email,
    emailVerified: true,
    premium: true,
    premiumFromOrganization: false,
    culture: "en-US",
    twoFactorEnabled: twoFactorEnabled(user),
    key: user.key,
    privateKey: user.privateKey,
    securityStamp: user.securityStamp,
    organizations,
    providers: [],
    providerOrganizations: [],
    forcePasswordReset: false,
    avatarColor: null,
    usesKeyConnector: false,
    creationDate: formatDate(user.creationDate),
    object: "profile",
  };
}

/** What every organisation offers, as both organisation answers list it. */
function organizationFeatures(org: Organization) {
  return {
    id: org.id,
    name: org.name,
    seats: null,
    maxCollections: null,
    maxStorageGb: 32767,
    usersGetPremium: true,
    use2fa: true,
    useDirectory: false,
    useEvents: false,
    useGroups: false,
    useTotp: true,
    usePolicies: true,
    useSso: false,
    useApi: true,
    selfHost: true,
    hasPublicAndPrivateKeys: org.privateKey !== null && org.publicKey !== null,
    useResetPassword: false,
  };
}

function profileOrganizationJson(app: App, m: Membership) {
  const org = app.store.organizations.get(m.organizationId)!;
  return {
    ...organizationFeatures(org),
    identifier: null,
    resetPasswordEnrolled: false,
    ssoBound: false,
    useKeyConnector: false,
    useSecretsManager: false,
    usePasswordManager: true,
    useCustomPermissions: true,
    organizationUserId: m.id,
    providerId: null,
    providerName: null,
    providerType: null,
    productTierType: 3,
    permissions: managerPermissions(m),
    userId: m.userId,
    key: m.key,
    status: m.status,
    type: reportedType(m.type),
    enabled: true,
    object: "profileOrganization",
  };
}

function managerPermissions(m: Membership) {
  const manager = m.type === MemberType.Manager;
  return {
    accessEventLogs: false,
    accessImportExport: false,
    accessReports: false,
    createNewCollections: manager,
    editAnyCollection: manager && m.accessAll,
    deleteAnyCollection: manager && m.accessAll,
    manageGroups: false,
    managePolicies: false,
    manageSso: false,
    manageUsers: false,
    manageResetPassword: false,
    manageScim: false,
  };
}

export function organizationJson(org: Organization) {
  return {
    ...organizationFeatures(org),
    businessName: null,
    businessAddress1: null,
    businessCountry: null,
    businessTaxNumber: null,
    billingEmail: org.billingEmail,
    planType: 6,
    object: "organization",
  };
}

export function folderJson(folder: { id: string; name: string; revisionDate: number }) {
  return { id: folder.id, name: folder.name, revisionDate: formatDate(folder.revisionDate), object: "folder" };
}

export function attachmentJson(app: App, a: Attachment) {
  const expires = Math.floor(app.now() / 1000) + 5 * 60;
  const token = app.sign({
    nbf: Math.floor(app.now() / 1000),
    exp: expires,
    iss: app.issuer("file_download"),
    sub: a.cipherId,
    file_id: a.id,
  });
  return {
    id: a.id,
    url: `${app.baseUrl}/attachments/${a.cipherId}/${a.id}?token=${token}`,
    fileName: a.fileName,
    size: String(a.fileSize),
    sizeName: displaySize(a.fileSize),
    key: a.key,
    object: "attachment",
  };
}

const detailKeys: Record<number, string> = { 1: "login", 2: "secureNote", 3: "card", 4: "identity", 5: "sshKey" };

export function cipherJson(app: App, user: User, cipher: Cipher, access?: CipherAccess) {
  const granted = access ?? cipherAccess(app.store, user, cipher) ?? { write: false, viewPassword: false };
  const attachments = app.store.attachmentsOf(cipher.id).map((a) => attachmentJson(app, a));
  const collectionIds = [...cipher.collectionIds].filter((id) => {
    const c = app.store.collections.get(id);
    return c !== undefined && collectionAccess(app.store, user, c) !== null;
  });
  const json: Record<string, unknown> = {
    object: "cipherDetails",
    id: cipher.id,
    type: cipher.type,
    creationDate: formatDate(cipher.creationDate),
    revisionDate: formatDate(cipher.revisionDate),
    deletedDate: formatOptionalDate(cipher.deletedDate),
    archivedDate: formatOptionalDate(cipher.archivedDate),
    reprompt: cipher.reprompt,
    organizationId: cipher.organizationId,
    key: cipher.key,
    attachments: attachments.length > 0 ? attachments : null,
    organizationUseTotp: true,
    collectionIds,
    name: cipher.name,
    notes: cipher.notes,
    fields: cipher.fields ?? [],
    passwordHistory: cipher.passwordHistory ?? [],
    login: null,
    secureNote: null,
    card: null,
    identity: null,
    sshKey: null,
    folderId: cipher.folderOf.get(user.id) ?? null,
    favorite: cipher.favoriteOf.has(user.id),
    edit: granted.write,
    viewPassword: granted.viewPassword,
    permissions: { delete: granted.write, restore: granted.write },
  };
  json[detailKeys[cipher.type]] = cipher.data;
  return json;
}

export function sendJson(send: Send) {
  const data: Record<string, unknown> = { ...send.data };
  if (typeof data.size === "number") data.size = String(data.size);
  const idBytes = Buffer.from(send.id.replace(/-/g, ""), "hex");
  return {
    id: send.id,
    accessId: idBytes.toString("base64url"),
    type: send.type,
    name: send.name,
    notes: send.notes,
    text: send.type === 0 ? data : null,
    file: send.type === 1 ? data : null,
    key: send.key,
    maxAccessCount: send.maxAccessCount,
    accessCount: send.accessCount,
    password: send.password ? send.password.hash.toString("base64url") : null,
    disabled: send.disabled,
    hideEmail: send.hideEmail,
    revisionDate: formatDate(send.revisionDate),
    expirationDate: formatOptionalDate(send.expirationDate),
    deletionDate: formatDate(send.deletionDate),
    object: "send",
  };
}

export function collectionJson(c: Collection) {
  return { externalId: c.externalId, id: c.id, organizationId: c.organizationId, name: c.name, object: "collection" };
}

export function collectionDetailsJson(app: App, user: User, c: Collection) {
  const access = collectionAccess(app.store, user, c) ?? { readOnly: false, hidePasswords: false, manage: false };
  return { ...collectionJson(c), ...access, object: "collectionDetails" };
}
