// The item form's rules apart from the screen: the working copy it starts
// from, where it goes back to, what it refuses to save, and how a custom
// field changes type.
import {
  CipherKind,
  type CustomField,
  type DecryptedCipher,
  type DecryptedVault,
  FieldKind,
  LinkedFieldTarget,
  newCipher,
  type UriMatchMode,
} from "../vault_crypto";

/** The address keys a new item is made from; a key given twice counts with its first value. */
export const NEW_ITEM_QUERY_KEYS = ["type", "folderId", "organizationId", "collectionId", "clone"] as const;
export type NewItemQuery = Partial<Record<(typeof NEW_ITEM_QUERY_KEYS)[number], string>>;

export const NAME_REQUIRED_MESSAGE = "Item name is required.";
export const COLLECTION_REQUIRED_MESSAGE = "You must select at least one collection.";
export const SAVE_FAILED_MESSAGE = "Could not save item";
export const COLLECTIONS_FAILED_PREFIX = "The item was saved, but its collections could not be updated: ";
export const NEWER_VERSION_CHOICE =
  "This item was changed after you opened it. Load the newer version to see it (your changes here are discarded), " +
  "or save your version over it (a password it replaces is kept in the password history).";
export const NEWER_VERSION_FAILED_MESSAGE = "Could not load the newer version of this item. Try again.";

export function readNewItemQuery(search: string): NewItemQuery {
  const params = new URLSearchParams(search);
  const query: NewItemQuery = {};
  for (const key of NEW_ITEM_QUERY_KEYS) {
    const value = params.get(key);
    if (value !== null) query[key] = value;
  }
  return query;
}

/** The same address keys without the given ones, as "?…" or "". */
function queryWithout(search: string, keys: readonly string[]): string {
  const params = new URLSearchParams(search);
  for (const key of keys) params.delete(key);
  const text = params.toString();
  return text ? `?${text}` : "";
}

const deepCopy = <T>(value: T): T => structuredClone(value);

/**
 * A new item like the source: its contents, but none of its attachments,
 * passkeys, history, key or dates. A passkey is one credential of one item:
 * two items holding it would sign with counters that drift apart.
 */
export function cloneItem(source: DecryptedCipher): DecryptedCipher {
  const copy = deepCopy(source);
  // The archive date belongs to the source's life, like its other dates.
  if (copy.unread) {
    const { archivedDate: _archived, ...rest } = copy.unread;
    copy.unread = Object.keys(rest).length > 0 ? rest : undefined;
  }
  return {
    ...copy,
    id: "",
    name: `${source.name} - Clone`,
    attachments: [],
    login: copy.login && { ...copy.login, hasPasskey: false, passkeys: null },
    key: null,
    revisionDate: "",
    creationDate: "",
    passwordHistory: [],
  };
}

function kindOf(type: string | undefined): CipherKind {
  const number = Number(type);
  return Object.values(CipherKind).includes(number as CipherKind) ? (number as CipherKind) : CipherKind.Login;
}

export interface WorkingCopy {
  cipher: DecryptedCipher;
  collectionIds: string[];
}

export function initialWorkingCopy(
  edited: DecryptedCipher | null,
  vault: DecryptedVault,
  query: NewItemQuery,
  defaultUriMatch: UriMatchMode | null,
): WorkingCopy {
  const chosen = query.collectionId !== undefined ? [query.collectionId] : null;
  if (edited) return { cipher: deepCopy(edited), collectionIds: chosen ?? [...edited.collectionIds] };
  const source = query.clone !== undefined ? vault.ciphers.find((item) => item.id === query.clone) : undefined;
  if (source) return { cipher: cloneItem(source), collectionIds: chosen ?? [] };

  const cipher = newCipher(kindOf(query.type), query.folderId ?? null);
  if (query.collectionId !== undefined) {
    // A collection the vault does not hold gives a personal item, whatever organizationId says.
    cipher.organizationId = vault.collections.find((c) => c.id === query.collectionId)?.organizationId ?? null;
  } else if (query.organizationId !== undefined) {
    cipher.organizationId = query.organizationId;
  }
  if (cipher.login) cipher.login.uris = [{ uri: "", match: defaultUriMatch }];
  return { cipher, collectionIds: chosen ?? [] };
}

const NEW_ITEM_KEYS_AND_CLONE = ["type", "clone", "folderId", "organizationId", "collectionId"];

export function backTarget(edited: DecryptedCipher | null, search: string): string {
  if (edited) return `/vault/${encodeURIComponent(edited.id)}${queryWithout(search, ["clone"])}`;
  return `/vault${queryWithout(search, NEW_ITEM_KEYS_AND_CLONE)}`;
}

export function savedItemPath(id: string, search: string): string {
  return `/vault/${encodeURIComponent(id)}${queryWithout(search, NEW_ITEM_KEYS_AND_CLONE)}`;
}

/**
 * The working copy as it is saved: the name trimmed when the user typed it.
 * A name left as the form began with it goes as it came, so that a save of
 * another field does not rewrite it (trimming takes U+FEFF as well).
 */
export function withTypedNameTrimmed(cipher: DecryptedCipher, started: DecryptedCipher): DecryptedCipher {
  return cipher.name === started.name ? cipher : { ...cipher, name: cipher.name.trim() };
}

/** The first reason not to save, or null. */
export function validationError(cipher: DecryptedCipher, isNew: boolean, collectionIds: readonly string[]): string | null {
  if (cipher.name.trim() === "") return NAME_REQUIRED_MESSAGE;
  if (isNew && cipher.organizationId && collectionIds.length === 0) return COLLECTION_REQUIRED_MESSAGE;
  return null;
}

function sameIds(a: readonly string[], b: readonly string[]): boolean {
  const x = [...a].sort();
  const y = [...b].sort();
  return x.length === y.length && x.every((id, index) => id === y[index]);
}

/** Whether an edit must also set the item's collections; an empty choice leaves them as they are. */
export function collectionsChanged(edited: DecryptedCipher | null, cipher: DecryptedCipher, collectionIds: readonly string[]): boolean {
  return !!edited && !!cipher.organizationId && collectionIds.length > 0 && !sameIds(collectionIds, edited.collectionIds);
}

export function withFieldType(field: CustomField, type: FieldKind): CustomField {
  const value = type === FieldKind.Boolean ? "false" : type === FieldKind.Linked ? "" : field.value;
  return { ...field, type, value, linkedId: type === FieldKind.Linked ? LinkedFieldTarget.Username : null };
}

/** The collections of the organisation a new or editable item may be put in. */
export function writableCollections(vault: DecryptedVault, organizationId: string | null) {
  return vault.collections.filter((c) => c.organizationId === organizationId && !c.readOnly);
}
