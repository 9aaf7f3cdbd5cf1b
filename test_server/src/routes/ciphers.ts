// /api/ciphers: saving, sharing, moving, trashing, restoring, deleting and importing items.
import { cipherAccess, collectionAccess, hasFullAccess } from "../access.ts";
import { refuse } from "../errors.ts";
import { jsonBody, type Ctx, type Router } from "../http.ts";
import { checkShape, type Body, type Shape } from "../shape.ts";
import { newId, type Cipher } from "../store.ts";
import { cipherJson } from "../views.ts";

const cipherShape: Shape = {
  type: "integer",
  name: "string",
  folderId: "string?",
  organizationId: "string?",
  key: "string?",
  notes: "string?",
  fields: "any?",
  login: "object?",
  secureNote: "object?",
  card: "object?",
  identity: "object?",
  sshKey: "object?",
  favorite: "boolean?",
  reprompt: "integer?",
  passwordHistory: "any?",
  attachments2: "object?",
  lastKnownRevisionDate: "string?",
};

const detailMember: Record<number, string> = { 1: "login", 2: "secureNote", 3: "card", 4: "identity", 5: "sshKey" };

export function checkCipherBody(value: unknown): Body {
  const body = checkShape(value, cipherShape);
  for (const entry of Object.values(body.attachments2 ?? {})) {
    checkShape(entry, { fileName: "string", key: "string" });
  }
  return body;
}

function checkNotes(body: Body): void {
  if (typeof body.notes === "string" && body.notes.length > 10_000) {
    throw refuse("The field Notes exceeds the maximum encrypted value length of 10000 characters.");
  }
}

function blankCipher(ctx: Ctx): Cipher {
  const now = ctx.app.now();
  return {
    id: ctx.seedId ?? newId(),
    userId: ctx.user.id,
    organizationId: null,
    type: 1,
    key: null,
    name: "",
    notes: null,
    fields: null,
    passwordHistory: null,
    data: {},
    reprompt: 0,
    creationDate: now,
    revisionDate: now,
    deletedDate: null,
    folderOf: new Map(),
    favoriteOf: new Set(),
    collectionIds: new Set(),
  };
}

interface SaveOptions {
  /** Compare `lastKnownRevisionDate` with the stored one (not for new or imported items). */
  checkRevision: boolean;
  /** The item goes into an organisation through chosen collections. */
  shared: boolean;
}

/** Validates a cipher body against the item and writes it; the item is stored only when all checks pass. */
function saveCipher(ctx: Ctx, cipher: Cipher, body: Body, options: SaveOptions): Cipher {
  const { app, user } = ctx;
  const { store } = app;
  if (options.checkRevision && typeof body.lastKnownRevisionDate === "string") {
    const known = Date.parse(body.lastKnownRevisionDate);
    if (!Number.isNaN(known) && Math.trunc((cipher.revisionDate - known) / 1000) > 1) {
      throw refuse("The client copy of this cipher is out of date. Resync the client and try again.");
    }
  }
  const organizationId: string | null = body.organizationId ?? null;
  if (cipher.organizationId !== null && cipher.organizationId !== organizationId) {
    throw refuse("Organization mismatch. Please resync the client before updating the cipher");
  }
  checkNotes(body);
  if (organizationId !== null) {
    const m = store.membership(user.id, organizationId);
    if (!m) throw refuse("You don't have permission to add item to organization");
    const writable = cipherAccess(store, user, cipher)?.write === true;
    if (!(options.shared || hasFullAccess(m) || (cipher.organizationId !== null && writable))) {
      throw refuse("You don't have permission to add cipher directly to organization");
    }
  }
  const folderId: string | null = body.folderId ?? null;
  if (folderId !== null) {
    const folder = store.folders.get(folderId);
    if (!folder || folder.userId !== user.id) throw refuse("Invalid folder");
  }
  const member = detailMember[body.type];
  if (!member) throw refuse("Invalid type");
  const details = body[member];
  if (details == null) throw refuse("Data missing");
  const attachments = Object.entries(body.attachments2 ?? {}) as Array<[string, { fileName: string; key: string }]>;
  for (const [id] of attachments) {
    const a = store.attachments.get(id);
    if (!a) throw refuse("Attachment doesn't exist");
    if (a.cipherId !== cipher.id) throw refuse("Attachment is not owned by the cipher");
  }

  for (const [id, entry] of attachments) Object.assign(store.attachments.get(id)!, entry);
  const { response: _ignored, ...data } = details;
  Object.assign(cipher, {
    organizationId,
    userId: organizationId === null ? user.id : null,
    type: body.type,
    key: body.key ?? null,
    name: body.name,
    notes: body.notes ?? null,
    fields: Array.isArray(body.fields) ? body.fields : null,
    passwordHistory: Array.isArray(body.passwordHistory) ? body.passwordHistory : null,
    data,
    reprompt: body.reprompt ?? 0,
    revisionDate: app.now(),
  });
  if (folderId === null) cipher.folderOf.delete(user.id);
  else cipher.folderOf.set(user.id, folderId);
  if (body.favorite === true) cipher.favoriteOf.add(user.id);
  else cipher.favoriteOf.delete(user.id);
  store.ciphers.set(cipher.id, cipher);
  app.touch(user);
  return cipher;
}

/** The item of the route, which must exist; `refusal` is the text when it is not writable. */
export function writableCipher(ctx: Ctx, refusal = "Cipher is not write accessible"): Cipher {
  const cipher = ctx.app.store.ciphers.get(ctx.params.id);
  if (!cipher) throw refuse("Cipher doesn't exist");
  if (cipherAccess(ctx.app.store, ctx.user, cipher)?.write !== true) throw refuse(refusal);
  return cipher;
}

export function createCipher(ctx: Ctx) {
  const body = checkCipherBody(jsonBody(ctx, {}));
  const cipher = saveCipher(ctx, blankCipher(ctx), body, { checkRevision: false, shared: false });
  return cipherJson(ctx.app, ctx.user, cipher);
}

/** Puts the item into the chosen collections of its organisation, then saves it. */
function share(ctx: Ctx, cipher: Cipher, body: Body) {
  const inner = checkCipherBody(body.cipher);
  const organizationId: string | null = inner.organizationId ?? null;
  const chosen: string[] = [];
  if (organizationId !== null) {
    for (const id of body.collectionIds as unknown[]) {
      const c = ctx.app.store.collections.get(String(id));
      if (!c || c.organizationId !== organizationId) throw refuse("Invalid collection ID provided");
      const access = collectionAccess(ctx.app.store, ctx.user, c);
      if (!access || access.readOnly) throw refuse("No rights to modify the collection");
      chosen.push(c.id);
    }
  }
  const checkRevision = inner.lastKnownRevisionDate != null;
  saveCipher(ctx, cipher, inner, { checkRevision, shared: true });
  for (const id of chosen) cipher.collectionIds.add(id);
  return cipherJson(ctx.app, ctx.user, cipher);
}

export function createSharedCipher(ctx: Ctx) {
  const body = jsonBody(ctx, { cipher: "object", collectionIds: "array" });
  if (body.cipher.organizationId != null && body.collectionIds.length === 0) {
    throw refuse("You must select at least one collection.");
  }
  // A clone carries the source's revision date; a new item has nothing to be stale against.
  body.cipher.lastKnownRevisionDate = null;
  return share(ctx, blankCipher(ctx), body);
}

function shareCipher(ctx: Ctx) {
  const body = jsonBody(ctx, { cipher: "object", collectionIds: "array" });
  return share(ctx, writableCipher(ctx), body);
}

function updateCipher(ctx: Ctx) {
  const body = checkCipherBody(jsonBody(ctx, {}));
  const cipher = writableCipher(ctx);
  saveCipher(ctx, cipher, body, { checkRevision: true, shared: false });
  return cipherJson(ctx.app, ctx.user, cipher);
}

function setCollections(ctx: Ctx) {
  const body = jsonBody(ctx, { collectionIds: "array" });
  const cipher = writableCipher(ctx);
  const { store } = ctx.app;
  const visible = (id: string) => {
    const c = store.collections.get(id);
    return c !== undefined && collectionAccess(store, ctx.user, c) !== null;
  };
  const posted = new Set((body.collectionIds as unknown[]).map(String));
  const current = new Set([...cipher.collectionIds].filter(visible));
  const changed = [...posted].filter((id) => !current.has(id)).concat([...current].filter((id) => !posted.has(id)));
  for (const id of changed) {
    const c = store.collections.get(id);
    if (!c || c.organizationId !== cipher.organizationId) throw refuse("Invalid collection ID provided");
    const access = collectionAccess(store, ctx.user, c);
    if (!access || access.readOnly) throw refuse("No rights to modify the collection");
  }
  for (const id of changed) {
    if (posted.has(id)) cipher.collectionIds.add(id);
    else cipher.collectionIds.delete(id);
  }
  return { cipher: cipherJson(ctx.app, ctx.user, cipher), unavailable: false, object: "optionalCipherDetails" };
}

function partialUpdate(ctx: Ctx) {
  const body = jsonBody(ctx, { folderId: "string?", favorite: "boolean" });
  const { store } = ctx.app;
  const cipher = store.ciphers.get(ctx.params.id);
  if (!cipher) throw refuse("Cipher doesn't exist");
  if (body.folderId != null) {
    const folder = store.folders.get(body.folderId);
    if (!folder || folder.userId !== ctx.user.id) throw refuse("Invalid folder");
    cipher.folderOf.set(ctx.user.id, body.folderId);
  } else {
    cipher.folderOf.delete(ctx.user.id);
  }
  if (body.favorite) cipher.favoriteOf.add(ctx.user.id);
  else cipher.favoriteOf.delete(ctx.user.id);
  return cipherJson(ctx.app, ctx.user, cipher);
}

function trashCipher(ctx: Ctx) {
  const cipher = writableCipher(ctx, "Cipher can't be deleted by user");
  cipher.deletedDate = ctx.app.now();
  cipher.revisionDate = cipher.deletedDate;
}

function restoreCipher(ctx: Ctx) {
  const cipher = writableCipher(ctx, "Cipher can't be restored by user");
  cipher.deletedDate = null;
  cipher.revisionDate = ctx.app.now();
  return cipherJson(ctx.app, ctx.user, cipher);
}

function deleteCipher(ctx: Ctx) {
  const cipher = writableCipher(ctx, "Cipher can't be deleted by user");
  ctx.app.store.deleteCipher(cipher.id);
}

function importCiphers(ctx: Ctx) {
  const { app, user } = ctx;
  const body = jsonBody(ctx, { ciphers: "array", folders: "array", folderRelationships: "array" });
  const ciphers = (body.ciphers as unknown[]).map(checkCipherBody);
  const folders = (body.folders as unknown[]).map((f) => checkShape(f, { name: "string", id: "string?" }));
  const relations = (body.folderRelationships as unknown[]).map((r) => checkShape(r, { key: "integer", value: "integer" }));
  // Nothing is imported when any item is invalid.
  ciphers.forEach(checkNotes);

  const folderOfItem = new Map<number, number>(relations.map((r) => [r.key, r.value]));
  // Checked before the first folder is made, so a refused import leaves nothing behind.
  ciphers.forEach((_data, index) => {
    const folderIndex = folderOfItem.get(index);
    if (folderIndex !== undefined && (folderIndex < 0 || folderIndex >= folders.length)) throw refuse("Invalid folder");
  });

  // A folder given with the id of one of the user's folders is that folder; any other is made new.
  const folderIds = folders.map((f) => {
    const existing = f.id != null ? app.store.folders.get(f.id) : undefined;
    if (existing && existing.userId === user.id) return existing.id;
    const folder = { id: newId(), userId: user.id, name: f.name, revisionDate: app.now() };
    app.store.folders.set(folder.id, folder);
    return folder.id;
  });
  ciphers.forEach((data, index) => {
    const folderIndex = folderOfItem.get(index);
    data.folderId = folderIndex === undefined ? null : folderIds[folderIndex];
    saveCipher(ctx, blankCipher(ctx), data, { checkRevision: false, shared: false });
  });
}

export function cipherRoutes(router: Router): void {
  router
    .add("POST", "/api/ciphers", createCipher)
    .add("POST", "/api/ciphers/create", createSharedCipher)
    .add("POST", "/api/ciphers/import", importCiphers)
    .add("PUT", "/api/ciphers/:id", updateCipher)
    .add("PUT", "/api/ciphers/:id/share", shareCipher)
    .add("PUT", "/api/ciphers/:id/collections", setCollections)
    .add("PUT", "/api/ciphers/:id/partial", partialUpdate)
    .add("PUT", "/api/ciphers/:id/delete", trashCipher)
    .add("PUT", "/api/ciphers/:id/restore", restoreCipher)
    .add("DELETE", "/api/ciphers/:id", deleteCipher);
}
