import type { SecureNoteDetails } from "./decryptedCipher";
import type { CipherKind, FieldKind, LinkedFieldTarget, RepromptMode, UriMatchMode } from "./enums";

/** An encrypted-string text as the server sends it; any of these may be missing. */
export type ServerEncrypted = string | null | undefined;

export interface ServerLoginUri {
  uri?: ServerEncrypted;
  uriChecksum?: ServerEncrypted;
  match?: UriMatchMode | null;
}

export interface ServerLogin {
  username?: ServerEncrypted;
  password?: ServerEncrypted;
  totp?: ServerEncrypted;
  passwordRevisionDate?: string | null;
  uris?: ServerLoginUri[] | null;
  /** Passkeys: sent back as they came, otherwise only counted. */
  fido2Credentials?: unknown[] | null;
}

export interface ServerCard {
  cardholderName?: ServerEncrypted;
  brand?: ServerEncrypted;
  number?: ServerEncrypted;
  expMonth?: ServerEncrypted;
  expYear?: ServerEncrypted;
  code?: ServerEncrypted;
}

export interface ServerSshKey {
  privateKey?: ServerEncrypted;
  publicKey?: ServerEncrypted;
  keyFingerprint?: ServerEncrypted;
}

export interface ServerField {
  name?: ServerEncrypted;
  value?: ServerEncrypted;
  type: FieldKind;
  linkedId?: LinkedFieldTarget | null;
}

export interface ServerPasswordHistoryEntry {
  password?: ServerEncrypted;
  lastUsedDate: string;
}

export interface ServerAttachment {
  id: string;
  url: string;
  fileName?: ServerEncrypted;
  /** The attachment's own 64-byte key under the item key, or null. */
  key?: ServerEncrypted;
  size: string | number | null;
  sizeName: string | null;
}

/** An item as the sync response and the item requests return it. */
export interface ServerCipher {
  id: string;
  organizationId?: string | null;
  folderId?: string | null;
  type: CipherKind;
  favorite?: boolean;
  edit?: boolean;
  viewPassword?: boolean;
  organizationUseTotp?: boolean;
  reprompt?: RepromptMode | null;
  /** The item's own 64-byte key under the owner key, or null. */
  key?: ServerEncrypted;
  name?: ServerEncrypted;
  notes?: ServerEncrypted;
  login?: ServerLogin | null;
  card?: ServerCard | null;
  identity?: Record<string, ServerEncrypted> | null;
  secureNote?: SecureNoteDetails | null;
  sshKey?: ServerSshKey | null;
  fields?: ServerField[] | null;
  passwordHistory?: ServerPasswordHistoryEntry[] | null;
  attachments?: ServerAttachment[] | null;
  collectionIds?: string[] | null;
  creationDate?: string;
  revisionDate?: string;
  deletedDate?: string | null;
  /** Set while the item is archived; read by no screen, but sent back with every save. */
  archivedDate?: string | null;
}

/** Encrypted texts in a request body: null where the value is empty. */
export type BodyEncrypted = string | null;

export interface CipherBodyLoginUri {
  uri: string;
  /** None for an address that was not given here and whose stored checksum could not be read. */
  uriChecksum: string | null;
  match: UriMatchMode | null;
}

export interface CipherBodyLogin {
  username: BodyEncrypted;
  password: BodyEncrypted;
  totp: BodyEncrypted;
  passwordRevisionDate: string | null;
  uris: CipherBodyLoginUri[] | null;
  /** Present only when the item key is the one the passkeys were encrypted with. */
  fido2Credentials?: unknown[];
}

/** The request body for creating, updating, sharing and importing an item. Key order matters. */
export interface CipherBody {
  type: CipherKind;
  organizationId: string | null;
  folderId: string | null;
  favorite: boolean;
  reprompt: RepromptMode;
  key: string | null;
  name: string;
  notes: BodyEncrypted;
  login: CipherBodyLogin | null;
  card: Record<keyof ServerCard, BodyEncrypted> | null;
  identity: Record<string, BodyEncrypted> | null;
  secureNote: { type: 0 } | null;
  sshKey: Record<keyof ServerSshKey, BodyEncrypted> | null;
  lastKnownRevisionDate: string | null;
  fields: { name: BodyEncrypted; value: BodyEncrypted; type: FieldKind; linkedId: LinkedFieldTarget | null }[] | null;
  passwordHistory: { password: string; lastUsedDate: string }[] | null;
  attachments2?: Record<string, { fileName: string; key: string }>;
}
