import { DECRYPTION_FAILED_NAME } from "./decryptedCipher";
import { fromBase64, toBase64, toBase64Url, utf8Encode } from "../bytes";
import { serializeEncryptedString } from "./encryptedString";
import type { SendKind } from "./enums";
import { decryptOrEmpty, encryptOrNull } from "./optionalText";
import { hkdf, pbkdf2Sha256 } from "./primitives";
import { randomBytes } from "./random";
import { decryptBytes, decryptText, encryptBytes, encryptText } from "./symmetricCrypto";
import { SymmetricKey } from "./symmetricKey";

const SEND_KEY_SALT = utf8Encode("bitwarden-send");
const SEND_KEY_INFO = utf8Encode("send");
const SEND_PASSWORD_ITERATIONS = 100000;

export const UNDECRYPTABLE_SEND_MESSAGE = "This Send could not be decrypted, so it cannot be saved.";
export const SEND_WITHOUT_KEY_MESSAGE = "This Send's key could not be decrypted, so it has no link.";
export const SEND_WITHOUT_ACCESS_ID_MESSAGE = "The server gave this Send an access id that is not its own, so it has no link.";

export interface ServerSendFile {
  id: string;
  fileName?: string | null;
  size: string | number | null;
  sizeName: string | null;
}

export interface ServerSend {
  id: string;
  accessId: string;
  type: SendKind;
  name?: string | null;
  notes?: string | null;
  /** The 16 bytes of key material, encrypted under the user key. */
  key: string;
  text?: { text?: string | null; hidden: boolean } | null;
  file?: ServerSendFile | null;
  maxAccessCount: number | null;
  accessCount: number;
  /** Only whether it is present is read. */
  password?: string | null;
  disabled: boolean;
  hideEmail: boolean | null;
  revisionDate: string;
  expirationDate: string | null;
  deletionDate: string;
}

export interface SendText {
  text: string;
  hidden: boolean;
}

export type SendFileInfo = ServerSendFile & { fileName: string };

export interface DecryptedSend {
  id: string;
  accessId: string;
  type: SendKind;
  name: string;
  notes: string;
  /** base64 of the 16 key-material bytes; the link carries them. */
  keyMaterial: string;
  text: SendText | null;
  file: SendFileInfo | null;
  maxAccessCount: number | null;
  accessCount: number;
  hasPassword: boolean;
  disabled: boolean;
  hideEmail: boolean | null;
  revisionDate: string;
  expirationDate: string | null;
  deletionDate: string;
  /** Present only when some part failed to decrypt; such a Send must not be saved. */
  decryptionFailed?: true;
}

/** The values of the Send edit form. */
export interface SendDraft {
  type: SendKind;
  name: string;
  notes: string;
  text: string;
  hidden: boolean;
  fileName: string;
  password: string;
  /** Present when an existing Send is edited: keeping it keeps the link valid. */
  keyMaterial?: string;
  maxAccessCount: number | null;
  expirationDate: string | null;
  deletionDate: string;
  disabled: boolean;
  hideEmail: boolean | null;
  /** Carried over from the `DecryptedSend` being edited. */
  decryptionFailed?: boolean;
}

/** The Send request body. Key order matters. */
export interface SendBody {
  type: SendKind;
  name: string;
  notes: string | null;
  key: string;
  maxAccessCount: number | null;
  expirationDate: string | null;
  deletionDate: string;
  disabled: boolean;
  hideEmail: boolean | null;
  password: string | null;
  text: { text: string | null; hidden: boolean } | null;
  file: { fileName: string } | null;
}

export interface EncryptedSendParts {
  body: SendBody;
  /** Encrypts the file of a file Send. */
  key: SymmetricKey;
  material: Uint8Array;
}

export async function deriveSendKey(material: Uint8Array): Promise<SymmetricKey> {
  return new SymmetricKey(await hkdf(material, SEND_KEY_SALT, SEND_KEY_INFO, 64));
}

/** The access id the server derives from a Send's id: its 16 bytes in base64url; null for an id that is no UUID. */
export function sendAccessId(id: string): string | null {
  if (!/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i.test(id)) return null;
  const hex = id.replace(/-/g, "");
  const bytes = new Uint8Array(16);
  for (let i = 0; i < 16; i++) bytes[i] = parseInt(hex.slice(2 * i, 2 * i + 2), 16);
  return toBase64Url(bytes);
}

/**
 * Never fails: a Send that cannot be decrypted is named "[error: cannot decrypt]" and flagged.
 * Its key material counts only once it opens the Send's name (under a MAC), or
 * when it is `own`, the material this client made for it: a `key` the server
 * swapped for another text under the user key (a password, say) would
 * otherwise put that text in the link. An access id that is not the one of the
 * Send's id is dropped, so the link names no other Send.
 */
export async function decryptSend(server: ServerSend, userKey: SymmetricKey, own?: Uint8Array): Promise<DecryptedSend> {
  const send: DecryptedSend = {
    id: server.id,
    accessId: server.accessId === sendAccessId(server.id) ? server.accessId : "",
    type: server.type,
    name: "",
    notes: "",
    keyMaterial: own ? toBase64(own) : "",
    text: null,
    file: null,
    maxAccessCount: server.maxAccessCount,
    accessCount: server.accessCount,
    hasPassword: !!server.password,
    disabled: server.disabled,
    hideEmail: server.hideEmail,
    revisionDate: server.revisionDate,
    expirationDate: server.expirationDate,
    deletionDate: server.deletionDate,
  };
  try {
    const material = own ?? (await decryptBytes(server.key, userKey));
    if (material.length !== 16) throw new Error(`The key material has ${material.length} bytes, not 16`);
    const key = await deriveSendKey(material);
    // Every Send's name is encrypted, even an empty one.
    if (!server.name) throw new Error("The Send has no name");
    send.name = await decryptText(server.name, key);
    send.keyMaterial = toBase64(material);
    send.notes = await decryptOrEmpty(server.notes, key);
    if (server.type === 0 && server.text) {
      send.text = { text: await decryptOrEmpty(server.text.text, key), hidden: server.text.hidden };
    } else if (server.type === 1 && server.file) {
      send.file = { ...server.file, fileName: await decryptOrEmpty(server.file.fileName, key) };
    }
  } catch (error) {
    console.warn("Failed to decrypt send", server.id, error);
    send.name = DECRYPTION_FAILED_NAME;
    send.decryptionFailed = true;
  }
  return send;
}

export async function encryptSend(draft: SendDraft, userKey: SymmetricKey): Promise<EncryptedSendParts> {
  if (draft.decryptionFailed) throw new Error(UNDECRYPTABLE_SEND_MESSAGE);
  const material = draft.keyMaterial ? fromBase64(draft.keyMaterial) : randomBytes(16);
  const key = await deriveSendKey(material);
  const body: SendBody = {
    type: draft.type,
    name: await encryptText(draft.name, key),
    notes: await encryptOrNull(draft.notes, key),
    key: serializeEncryptedString(await encryptBytes(material, userKey)),
    maxAccessCount: draft.maxAccessCount,
    expirationDate: draft.expirationDate,
    deletionDate: draft.deletionDate,
    disabled: draft.disabled,
    hideEmail: draft.hideEmail,
    password: draft.password ? toBase64(await pbkdf2Sha256(utf8Encode(draft.password), material, SEND_PASSWORD_ITERATIONS, 32)) : null,
    text: draft.type === 0 ? { text: await encryptOrNull(draft.text, key), hidden: draft.hidden } : null,
    file: draft.type === 1 && draft.fileName ? { fileName: await encryptText(draft.fileName, key) } : null,
  };
  return { body, key, material };
}

/** "<base>/#/send/<accessId>/<key material as base64url>". */
export function sendShareLink(baseUrl: string, send: DecryptedSend): string {
  // Without its 16 bytes the link would open nothing for the recipient.
  let material: Uint8Array = new Uint8Array(0);
  try {
    material = fromBase64(send.keyMaterial);
  } catch {
    // Unreadable material is refused below like missing material.
  }
  if (material.length !== 16) throw new Error(SEND_WITHOUT_KEY_MESSAGE);
  if (send.accessId === "") throw new Error(SEND_WITHOUT_ACCESS_ID_MESSAGE);
  return `${baseUrl}/#/send/${send.accessId}/${toBase64Url(material)}`;
}
