// Items as another client writes them, with values that this client's
// decryption does not give back byte for byte, and the encrypted texts of an
// item by their place, for tests that a save keeps what it does not change.
import { createHash, randomBytes } from "node:crypto";
import { utf8Encode } from "../../bytes";
import { blankIdentity } from "../decryptedCipher";
import { CipherKind, FieldKind } from "../enums";
import type { ServerCipher } from "../serverCipher";
import { nativeEncrypt } from "./nativeCipher";

const concat = (...parts: Uint8Array[]) => new Uint8Array(Buffer.concat(parts));

// Values another client may store, each made distinct per field by its label.
// Decrypting some of them is not undone by encrypting: bytes that are not
// UTF-8 read as U+FFFD, and a leading U+FEFF is read as a byte-order mark.
export const ODD_VALUES: [string, (label: string) => Uint8Array][] = [
  // A lone continuation byte, a truncated sequence, an encoded surrogate, an overlong slash.
  ["invalid UTF-8", (label) => concat(Uint8Array.of(0x80), utf8Encode(label), Uint8Array.of(0xc3, 0x28, 0xed, 0xa0, 0x80, 0xc0, 0xaf))],
  ["U+FEFF at both ends", (label) => utf8Encode(`\uFEFF${label}\uFEFF`)],
  ["zero-width characters", (label) => utf8Encode(`\u200B${label}\u200C\u200D\u2060`)],
  ["NUL", (label) => utf8Encode(`\0${label}\0`)],
  ["right-to-left marks", (label) => utf8Encode(`\u200F\u202E${label}\u202C\u200E`)],
  ["10,000 characters", (label) => utf8Encode(label + "é".repeat(10_000 - label.length))],
];

const IDENTITY_FIELDS = Object.keys(blankIdentity());

/**
 * An item of `type` as another client writes it for the user key: every text
 * holds the odd value, under the item's own key.
 */
export function otherClientItem(userKeyBytes: Uint8Array, type: CipherKind, odd: (label: string) => Uint8Array): ServerCipher {
  const itemKey = new Uint8Array(randomBytes(64));
  const enc = (label: string) => nativeEncrypt(itemKey, odd(label));
  const checksum = (label: string) => nativeEncrypt(itemKey, createHash("sha256").update(odd(label)).digest("base64"));
  const server: ServerCipher = {
    id: "item-1",
    organizationId: null,
    folderId: null,
    type,
    favorite: false,
    reprompt: 0,
    key: nativeEncrypt(userKeyBytes, itemKey),
    name: enc("name"),
    notes: enc("notes"),
    login: null,
    card: null,
    identity: null,
    secureNote: type === CipherKind.SecureNote ? { type: 0 } : null,
    sshKey: null,
    fields: [
      { name: enc("text label"), value: enc("text value"), type: FieldKind.Text, linkedId: null },
      { name: enc("hidden label"), value: enc("hidden value"), type: FieldKind.Hidden, linkedId: null },
      { name: enc("linked label"), value: null, type: FieldKind.Linked, linkedId: 101 },
    ],
    passwordHistory: [
      { password: enc("old one"), lastUsedDate: "2024-01-01T00:00:00.000Z" },
      { password: enc("old two"), lastUsedDate: "2023-01-01T00:00:00.000Z" },
    ],
    attachments: [
      {
        id: "att-1",
        url: "/att-1",
        fileName: enc("file name"),
        key: nativeEncrypt(itemKey, randomBytes(64)),
        size: "10",
        sizeName: "10 Bytes",
      },
    ],
    revisionDate: "2024-02-02T00:00:00.000Z",
  };
  if (type === CipherKind.Login) {
    server.login = {
      username: enc("username"),
      password: enc("password"),
      totp: enc("totp"),
      uris: [
        { uri: enc("first uri"), uriChecksum: checksum("first uri"), match: null },
        { uri: enc("second uri"), uriChecksum: checksum("second uri"), match: 3 },
      ],
    };
  }
  if (type === CipherKind.Card) {
    server.card = Object.fromEntries(["cardholderName", "brand", "number", "expMonth", "expYear", "code"].map((name) => [name, enc(name)]));
  }
  if (type === CipherKind.Identity) server.identity = Object.fromEntries(IDENTITY_FIELDS.map((name) => [name, enc(name)]));
  if (type === CipherKind.SshKey) {
    server.sshKey = { privateKey: enc("private key"), publicKey: enc("public key"), keyFingerprint: enc("fingerprint") };
  }
  return server;
}

/** The members of a body or a stored item that hold encrypted texts. */
interface TextsSource {
  key?: unknown;
  name?: unknown;
  notes?: unknown;
  card?: unknown;
  identity?: unknown;
  sshKey?: unknown;
  attachments2?: unknown;
  login?: { username?: unknown; password?: unknown; totp?: unknown; uris?: unknown } | null;
  fields?: { name?: unknown; value?: unknown }[] | null;
  passwordHistory?: { password?: unknown }[] | null;
}

/** Every encrypted text of a body by its place (`login.uris.0.uri`), the attachments' by their id. */
export function textsOf(body: TextsSource): Record<string, string> {
  const out: Record<string, string> = {};
  const walk = (value: unknown, path: string) => {
    if (typeof value === "string") out[path] = value;
    else if (value && typeof value === "object") {
      for (const [name, inner] of Object.entries(value)) walk(inner, path ? `${path}.${name}` : name);
    }
  };
  const { key, name, notes, login, card, identity, sshKey, fields, passwordHistory, attachments2 } = body;
  walk({ key, name, notes, card, identity, sshKey, attachments2 }, "");
  walk(login && { username: login.username, password: login.password, totp: login.totp, uris: login.uris }, "login");
  walk(
    fields?.map((field) => ({ name: field.name, value: field.value })),
    "fields",
  );
  walk(
    passwordHistory?.map((entry) => entry.password),
    "passwordHistory",
  );
  return out;
}

/** A stored item's texts in the places a body gives them. */
export function storedTexts(server: ServerCipher): Record<string, string> {
  const attachments = (server.attachments ?? []).map(({ id, fileName, key }) => [id, { fileName, key }]);
  return textsOf({ ...server, attachments2: Object.fromEntries(attachments) });
}

export const KINDS: [string, CipherKind][] = [
  ["a login", CipherKind.Login],
  ["a secure note", CipherKind.SecureNote],
  ["a card", CipherKind.Card],
  ["an identity", CipherKind.Identity],
  ["an SSH key", CipherKind.SshKey],
];
