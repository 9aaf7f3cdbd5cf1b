// The named rewrites of a hostile server, as tests reach them over HTTP
// (`POST /__test/hostile {kind, params}`) or in-process (`control.hostile`).
// Each kind turns its parameters into the rules it puts on the routes.
import { constants, createPublicKey, publicEncrypt, randomBytes } from "node:crypto";
import type { App } from "./app.ts";
import { jsonRewrite, setValueAt, valueAt, type HostileRule, type JsonAnswer } from "./hostile.ts";

export type HostileKind = (params: Record<string, unknown>) => HostileRule[];

function text(params: Record<string, unknown>, name: string): string {
  const value = params[name];
  if (typeof value !== "string" || value === "") throw new Error(`${name} must be a non-empty string`);
  return value;
}

/** Every item in an answer that carries items: the sync's list, one item, or a list of them. */
function itemsOf(body: JsonAnswer): JsonAnswer[] {
  if (Array.isArray(body?.ciphers)) return body.ciphers;
  if (Array.isArray(body?.data)) return body.data;
  if (body?.object === "cipher" || body?.object === "cipherDetails") return [body];
  return [];
}

/**
 * Swaps two values, each named by an item id and a dotted path in it
 * (`login.password`, `login.uris.0.uri`): within one item, or between two.
 */
const swapFields: HostileKind = (params) => {
  const first = { id: text(params, "cipherId"), path: text(params, "path") };
  const second = { id: (params.otherCipherId as string | undefined) ?? first.id, path: text(params, "otherPath") };
  const rewrite = jsonRewrite((body) => {
    const items = itemsOf(body);
    const a = items.find((c) => c.id === first.id);
    const b = items.find((c) => c.id === second.id);
    if (!a || !b) return;
    const value = valueAt(a, first.path);
    setValueAt(a, first.path, valueAt(b, second.path));
    setValueAt(b, second.path, value);
  });
  return [{ method: "GET", path: "/api/sync", rewrite }];
};

function whole(params: Record<string, unknown>, name: string): number {
  const value = params[name];
  if (typeof value !== "number" || !Number.isInteger(value) || value < 0) throw new Error(`${name} must be a whole number`);
  return value;
}

/** A rewrite of the sync's item `cipherId`, leaving the rest of the answer as it was. */
function syncItem(cipherId: string, change: (item: JsonAnswer) => JsonAnswer | void): HostileRule[] {
  const rewrite = jsonRewrite((body) => {
    const items = itemsOf(body);
    const index = items.findIndex((c) => c.id === cipherId);
    if (index < 0) return;
    const changed = change(items[index]);
    if (changed !== undefined) items[index] = changed;
  });
  return [{ method: "GET", path: "/api/sync", rewrite }];
}

/** The sync's profile carries `key` as the account's wrapped user key: an old one replayed, or garbage. */
const serveProfileKey: HostileKind = (params) => {
  const key = text(params, "key");
  return [{ method: "GET", path: "/api/sync", rewrite: jsonRewrite((body) => void (body.profile.key = key)) }];
};

/** The item asks for the master password again (1) or not (0), whatever the user chose. */
const setReprompt: HostileKind = (params) => {
  const reprompt = whole(params, "reprompt");
  return syncItem(text(params, "cipherId"), (item) => void (item.reprompt = reprompt));
};

/** The item's custom field at `index` is of field type `type` (0 text, 1 hidden, …). */
const retypeField: HostileKind = (params) => {
  const index = whole(params, "index");
  const type = whole(params, "type");
  return syncItem(text(params, "cipherId"), (item) => {
    if (item.fields?.[index]) item.fields[index].type = type;
  });
};

/** The item is of kind `type` (1 login, 2 secure note, …), its other members as they were. */
const retypeItem: HostileKind = (params) => {
  const type = whole(params, "type");
  return syncItem(text(params, "cipherId"), (item) => void (item.type = type));
};

/** The item as an earlier answer gave it (`item`, with its id), in place of what the store holds now. */
const serveOlderItem: HostileKind = (params) => {
  const older = params.item as JsonAnswer;
  if (typeof older?.id !== "string") throw new Error("item must be an item with its id");
  return syncItem(older.id, () => structuredClone(older));
};

/** A whole number given as `name`, or null when none is. */
function wholeOrNone(params: Record<string, unknown>, name: string): number | null {
  return params[name] === undefined ? null : whole(params, name);
}

/** The attachment a download address names (`/attachments/{cipherId}/{attachmentId}?token=…`). */
const downloadedId = (url: string) => url.split("?")[0].split("/")[3];

/**
 * Serves `size` bytes for a download (every one, or `attachmentId`'s): the
 * file, then filler. `chunked` leaves the length unannounced, as a server that
 * streams its answer would.
 */
const largerAttachmentFile: HostileKind = (params) => {
  const size = whole(params, "size");
  const only = params.attachmentId as string | undefined;
  return [
    {
      method: "GET",
      path: "/attachments/*/*",
      rewrite: (reply, request) => {
        if (reply.status !== 200 || (only && downloadedId(request.url) !== only)) return reply;
        const body = Buffer.alloc(size, 0x41);
        reply.body.copy(body, 0, 0, Math.min(size, reply.body.length));
        const headers = params.chunked === true ? { ...reply.headers, "Transfer-Encoding": "chunked" } : reply.headers;
        return { ...reply, headers, body };
      },
    },
  ];
};

/**
 * Serves another attachment's file for a download (every one, or
 * `attachmentId`'s): `servedId`'s, else another of the same item's.
 */
const otherAttachmentFile: HostileKind = (params) => {
  const asked = params.attachmentId as string | undefined;
  const served = params.servedId as string | undefined;
  return [
    {
      method: "GET",
      path: "/attachments/*/*",
      rewrite: (reply, request, app) => {
        const [, , cipherId, id] = request.url.split("?")[0].split("/");
        if (asked && id !== asked) return reply;
        const others = [...app.store.attachments.values()].filter((a) => a.cipherId === cipherId && a.id !== id && a.bytes);
        const bytes = served ? app.store.attachments.get(served)?.bytes : others[0]?.bytes;
        return bytes ? { ...reply, body: Buffer.from(bytes) } : reply;
      },
    },
  ];
};

/**
 * A sync answer of sizes a client must bear: `folders` folders named by
 * `folderName` (the user's first folder's name unless given), `organizations`
 * memberships: the user's first one and copies of it (its key), and the notes of
 * `notesCipherId` replaced by `notes`.
 */
const sizes: HostileKind = (params) => {
  const folders = wholeOrNone(params, "folders");
  const organizations = wholeOrNone(params, "organizations");
  const notesCipherId = params.notesCipherId as string | undefined;
  const rewrite = jsonRewrite((body) => {
    if (body?.object !== "sync") return;
    if (folders !== null) {
      const name = (params.folderName as string | undefined) ?? body.folders[0]?.name;
      if (!name) throw new Error("no folder name to repeat");
      const revisionDate = body.folders[0]?.revisionDate ?? new Date(0).toISOString();
      body.folders = Array.from({ length: folders }, (_, i) => ({ id: numberedId("f", i), name, revisionDate, object: "folder" }));
    }
    if (organizations !== null) {
      const model = body.profile.organizations[0];
      if (!model) throw new Error("no membership to repeat");
      const more = Array.from({ length: Math.max(organizations - 1, 0) }, (_, i) => ({
        ...model,
        id: numberedId("0", i),
        name: `Organization ${i + 1}`,
      }));
      body.profile.organizations = [model, ...more];
    }
    if (notesCipherId) {
      const item = itemsOf(body).find((c) => c.id === notesCipherId);
      if (item) item.notes = text(params, "notes");
    }
  });
  return [{ method: "GET", path: "/api/sync", rewrite }];
};

/** A well-formed id, one per number. */
function numberedId(head: string, n: number): string {
  return `${head.padEnd(8, "0")}-0000-4000-8000-${n.toString(16).padStart(12, "0")}`;
}

/**
 * An organisation key the server made, encrypted to the user's public key as
 * a membership's key is (type 4: RSA-OAEP with SHA-1): `key`, base64 of 64
 * bytes, or fresh ones, the same for every answer of the rule.
 */
function serverMadeKey(params: Record<string, unknown>): (app: App, userId: string) => string {
  const bytes = params.key === undefined ? randomBytes(64) : Buffer.from(text(params, "key"), "base64");
  if (bytes.length !== 64) throw new Error("key must be base64 of 64 bytes");
  return (app, userId) => {
    const publicKey = app.store.users.get(userId)?.publicKey;
    if (!publicKey) throw new Error("the user has no public key");
    const spki = createPublicKey({ key: Buffer.from(publicKey, "base64"), format: "der", type: "spki" });
    return `4.${publicEncrypt({ key: spki, padding: constants.RSA_PKCS1_OAEP_PADDING, oaepHash: "sha1" }, bytes).toString("base64")}`;
  };
}

/** The sync's membership of `organizationId` (or of the organisation named `name`) carries a key the server made. */
const swapOrganizationKey: HostileKind = (params) => {
  const id = params.organizationId as string | undefined;
  const name = params.name as string | undefined;
  if (!id && !name) throw new Error("organizationId or name must be given");
  const keyFor = serverMadeKey(params);
  const rewrite = jsonRewrite((body, _request, app) => {
    for (const membership of body?.profile?.organizations ?? []) {
      if (membership.id === id || (!id && membership.name === name)) membership.key = keyFor(app, body.profile.id);
    }
  });
  return [{ method: "GET", path: "/api/sync", rewrite }];
};

/**
 * The sync lists a membership the user never took: of an organisation named
 * `name` (the user's e-mail address unless given), with `organizationId`,
 * whose key the server made (see serverMadeKey), as its owner.
 */
const addMembership: HostileKind = (params) => {
  const id = (params.organizationId as string | undefined) ?? numberedId("e", 1);
  const keyFor = serverMadeKey(params);
  const rewrite = jsonRewrite((body, _request, app) => {
    if (!body?.profile) return;
    const organizations = (body.profile.organizations ??= []);
    organizations.push({
      id,
      name: (params.name as string | undefined) ?? body.profile.email,
      enabled: true,
      type: 0,
      status: 2,
      key: keyFor(app, body.profile.id),
      userId: body.profile.id,
      object: "profileOrganization",
    });
  });
  return [{ method: "GET", path: "/api/sync", rewrite }];
};

/** The members of `params` among `names`, of which at least one must be given. */
function someOf(params: Record<string, unknown>, names: readonly string[]): Record<string, unknown> {
  const given = Object.fromEntries(names.filter((name) => params[name] !== undefined).map((name) => [name, params[name]]));
  if (Object.keys(given).length === 0) throw new Error(`give at least one of ${names.join(", ")}`);
  return given;
}

/**
 * Gives the Sends of its answers another `key` (a ciphertext the test names)
 * and/or `accessId`: the answers to a Send's creation and edits, or the
 * sync's Sends (`where`: "saved" or "sync"; both unless given).
 */
const rewriteSend: HostileKind = (params) => {
  const change = someOf(params, ["key", "accessId"]);
  const where = params.where;
  if (where !== undefined && where !== "saved" && where !== "sync") throw new Error(`where is "saved" or "sync"`);
  const apply = (send: JsonAnswer) => send && Object.assign(send, change);
  const saved = jsonRewrite((body) => void apply(body?.sendResponse ?? body));
  const rules = [
    ...["/api/sends", "/api/sends/file/v2"].map((path) => ({ method: "POST", path, rewrite: saved })),
    { method: "PUT", path: "/api/sends/*", rewrite: saved },
    { method: "PUT", path: "/api/sends/*/remove-password", rewrite: saved },
  ];
  const sync = { method: "GET", path: "/api/sync", rewrite: jsonRewrite((body) => void (body?.sends ?? []).forEach(apply)) };
  return where === "saved" ? rules : where === "sync" ? [sync] : [...rules, sync];
};

const KDF_MEMBERS = { kdf: "kdfType", kdfIterations: "iterations", kdfMemory: "memory", kdfParallelism: "parallelism" } as const;

/** Answers the pre-login with other key-derivation settings (`kdf`, `kdfIterations`, `kdfMemory`, `kdfParallelism`). */
const weakerPrelogin: HostileKind = (params) => {
  const change = someOf(params, Object.keys(KDF_MEMBERS));
  const rewrite = jsonRewrite((body) => {
    for (const [name, value] of Object.entries(change)) {
      body[name] = value;
      if (body.kdfSettings) body.kdfSettings[KDF_MEMBERS[name as keyof typeof KDF_MEMBERS]] = value;
    }
  });
  return [{ method: "POST", path: "/identity/accounts/prelogin", rewrite }];
};

/** Hands out the given text as an attachment's download address. */
const attachmentUrl: HostileKind = (params) => {
  const url = text(params, "url");
  const rewrite = jsonRewrite((body) => void (body.url = url));
  return [{ method: "GET", path: "/api/ciphers/*/attachment/*", rewrite }];
};

export const hostileKinds: Record<string, HostileKind> = {
  "swap-fields": swapFields,
  "serve-profile-key": serveProfileKey,
  "set-reprompt": setReprompt,
  "retype-field": retypeField,
  "retype-item": retypeItem,
  "serve-older-item": serveOlderItem,
  "larger-attachment-file": largerAttachmentFile,
  "other-attachment-file": otherAttachmentFile,
  sizes,
  "swap-organization-key": swapOrganizationKey,
  "add-membership": addMembership,
  "rewrite-send": rewriteSend,
  "weaker-prelogin": weakerPrelogin,
  "attachment-url": attachmentUrl,
};
