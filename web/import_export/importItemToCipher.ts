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

function overlay<T extends object>(blank: T, from: Loose): T {
  const out: Loose = { ...(blank as Loose) };
  for (const [name, value] of Object.entries(from)) out[name] = text(value);
  return out as T;
}

export function importItemToCipher(item: Loose): DecryptedCipher {
  const type = item.type as number;
  // A kind outside the known ones gets no details at all.
  const cipher = newCipher(type as CipherKind);
  if (cipher.login) cipher.login.uris = [];
  cipher.name = item.name === null || item.name === undefined ? "--" : text(item.name);
  cipher.notes = text(item.notes);
  cipher.favorite = Boolean(item.favorite);
  cipher.reprompt = item.reprompt === 1 ? 1 : 0;
  cipher.fields = list(item.fields)
    .filter(isObject)
    .map((field) => ({
      name: text(field.name),
      value: text(field.value),
      type: (field.type ?? 0) as FieldKind,
      linkedId: (field.linkedId ?? null) as LinkedFieldTarget | null,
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
        .map((entry) => ({ uri: text(entry.uri), match: (entry.match ?? null) as UriMatchMode | null })),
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
