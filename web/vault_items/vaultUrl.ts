// The list's state travels in the query string of the /vault routes. Only its
// three keys carry over from one vault address to the next: keys that belong
// to the item form (type, clone, folderId, ...) stay on the address they were
// written for. Every value is written encoded.

export const VAULT_LIST_KEYS = ["v", "f", "q"] as const;

function toParams(search: string | URLSearchParams): URLSearchParams {
  return typeof search === "string" ? new URLSearchParams(search) : search;
}

function withQuestionMark(params: URLSearchParams): string {
  const text = params.toString();
  return text ? `?${text}` : "";
}

/** "?v=…&f=…&q=…" of the current address (only the keys present), or "". */
export function vaultQuery(search: string | URLSearchParams): string {
  const current = toParams(search);
  const carried = new URLSearchParams();
  for (const key of VAULT_LIST_KEYS) {
    const value = current.get(key);
    if (value !== null) carried.set(key, value);
  }
  return withQuestionMark(carried);
}

export function vaultListPath(search: string | URLSearchParams): string {
  return `/vault${vaultQuery(search)}`;
}

export function itemViewPath(id: string, search: string | URLSearchParams): string {
  return `/vault/${encodeURIComponent(id)}${vaultQuery(search)}`;
}

export function itemEditPath(id: string, search: string | URLSearchParams): string {
  return `/vault/${encodeURIComponent(id)}/edit${vaultQuery(search)}`;
}

/** The new-item form's address: the carried list state, then the given keys in order. */
export function newItemPath(search: string | URLSearchParams, keys: [string, string][]): string {
  const params = new URLSearchParams(vaultQuery(search));
  for (const [key, value] of keys) params.append(key, value);
  return `/vault/new${withQuestionMark(params)}`;
}

/** The list with a fresh state: `v` (unless the scope is "all") then `f`; the search is dropped. */
export function filteredListPath(scope: string, filterText: string | null): string {
  const params = new URLSearchParams();
  if (scope !== "all") params.set("v", scope);
  if (filterText) params.set("f", filterText);
  return `/vault${withQuestionMark(params)}`;
}

/** The same keys with `q` set, or removed for an empty text. */
export function withSearch(search: string | URLSearchParams, text: string): string {
  const params = new URLSearchParams(toParams(search));
  if (text) params.set("q", text);
  else params.delete("q");
  return withQuestionMark(params);
}

/** The keys without `f` and `q`, with `v` set to the scope (removed for "all"). */
export function withScope(search: string | URLSearchParams, scope: string): string {
  const params = new URLSearchParams(vaultQuery(search));
  params.delete("f");
  params.delete("q");
  if (scope === "all") params.delete("v");
  else params.set("v", scope);
  return withQuestionMark(params);
}
