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

export const hostileKinds: Record<string, HostileKind> = {
  "swap-fields": swapFields,
};
