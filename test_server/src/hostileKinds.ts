// The named rewrites of a hostile server, as tests reach them over HTTP
// (`POST /__test/hostile {kind, params}`) or in-process (`control.hostile`).
// Each kind turns its parameters into the rules it puts on the routes.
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

export const hostileKinds: Record<string, HostileKind> = {
  "swap-fields": swapFields,
  "serve-profile-key": serveProfileKey,
  "set-reprompt": setReprompt,
  "retype-field": retypeField,
  "retype-item": retypeItem,
  "serve-older-item": serveOlderItem,
};
