// One item of a JSON export as a new item: what the file holds of its
// content, nothing of where it lived (ids, dates, organisation, keys).
import {
  blankCard,
  blankIdentity,
  CipherKind,
  type DecryptedCipher,
  type FieldKind,
  type LinkedFieldTarget,
  newCipher,
  type UriMatchMode,
} from "../vault_crypto";

type Loose = Record<string, unknown>;

const isObject = (value: unknown): value is Loose => typeof value === "object" && value !== null && !Array.isArray(value);
const text = (value: unknown): string => (value === null || value === undefined ? "" : String(value));
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

/** A whole number written as text ("1") is that number: some exporters write every value as text. */
export function numeric(value: unknown): unknown {
  return typeof value === "string" && /^\s*-?\d+\s*$/.test(value) ? Number(value) : value;
}

const DETAILS_MEMBER: Record<number, string> = {
  [CipherKind.Login]: "login",
  [CipherKind.SecureNote]: "secureNote",
  [CipherKind.Card]: "card",
  [CipherKind.Identity]: "identity",
  [CipherKind.SshKey]: "sshKey",
};

const inRange = (value: unknown, max: number) => typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= max;

/** A list member's entries, or what is wrong with the member; absent and null are an empty list. */
function entriesOf(value: unknown, what: string): Loose[] | string {
  if (value === null || value === undefined) return [];
  if (!Array.isArray(value)) return `has ${what} that are not a list`;
  return value.every(isObject) ? value : `has one of its ${what} that is not an object`;
}

/**
 * What in an item of a JSON export this import would lose or misread, or
 * null: such a file is refused, never imported with a part quietly left out.
 */
export function importItemProblem(item: Loose): string | null {
  const type = numeric(item.type);
  const details = typeof type === "number" ? DETAILS_MEMBER[type] : undefined;
  if (details === undefined) return `has the unknown type ${JSON.stringify(item.type ?? null)}`;
  const own = item[details];
  if (own !== null && own !== undefined && !isObject(own)) return `has ${details} details that are not an object`;
  const fields = entriesOf(item.fields, "custom fields");
  if (typeof fields === "string") return fields;
  if (fields.some((field) => !inRange(numeric(field.type ?? 0), 3))) return "has a custom field of an unknown type";
  const history = entriesOf(item.passwordHistory, "password history entries");
  if (typeof history === "string") return history;
  if (details === "login" && isObject(own)) {
    const uris = entriesOf(own.uris, "URIs");
    if (typeof uris === "string") return uris;
    const unknownMatch = uris.some((entry) => (entry.match ?? null) !== null && !inRange(numeric(entry.match), 5));
    if (unknownMatch) return "has a URI of an unknown match detection";
  }
  return null;
}

function overlay<T extends object>(blank: T, from: Loose): T {
  const out: Loose = { ...(blank as Loose) };
  for (const [name, value] of Object.entries(from)) out[name] = text(value);
  return out as T;
}

export function importItemToCipher(item: Loose): DecryptedCipher {
  const type = numeric(item.type) as number;
  // A kind outside the known ones gets no details at all.
  const cipher = newCipher(type as CipherKind);
  if (cipher.login) cipher.login.uris = [];
  cipher.name = item.name === null || item.name === undefined ? "--" : text(item.name);
  cipher.notes = text(item.notes);
  cipher.favorite = Boolean(item.favorite);
  cipher.reprompt = numeric(item.reprompt) === 1 ? 1 : 0;
  cipher.fields = list(item.fields)
    .filter(isObject)
    .map((field) => ({
      name: text(field.name),
      value: text(field.value),
      type: numeric(field.type ?? 0) as FieldKind,
      linkedId: numeric(field.linkedId ?? null) as LinkedFieldTarget | null,
    }));
  cipher.passwordHistory = list(item.passwordHistory)
    .filter((entry): entry is Loose => isObject(entry) && text(entry.password) !== "")
    .map((entry) => ({ password: text(entry.password), lastUsedDate: entry.lastUsedDate as string }));

  if (type === CipherKind.Login && isObject(item.login)) {
    const login = item.login;
    cipher.login = {
      username: text(login.username),
      password: text(login.password),
      totp: text(login.totp),
      passwordRevisionDate: (login.passwordRevisionDate as string | null | undefined) ?? null,
      uris: list(login.uris)
        .filter((entry): entry is Loose => isObject(entry) && text(entry.uri) !== "")
        .map((entry) => ({ uri: text(entry.uri), match: numeric(entry.match ?? null) as UriMatchMode | null })),
      // Passkeys are bound to the vault that made them.
      hasPasskey: false,
      passkeys: null,
    };
  } else if (type === CipherKind.Card && isObject(item.card)) {
    cipher.card = overlay(blankCard(), item.card);
  } else if (type === CipherKind.Identity && isObject(item.identity)) {
    cipher.identity = overlay(blankIdentity(), item.identity);
  } else if (type === CipherKind.SshKey && isObject(item.sshKey)) {
    const { privateKey, publicKey, keyFingerprint } = item.sshKey;
    cipher.sshKey = { privateKey: text(privateKey), publicKey: text(publicKey), keyFingerprint: text(keyFingerprint) };
  }
  return cipher;
}
