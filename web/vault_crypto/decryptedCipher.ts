import { CipherKind, type FieldKind, type LinkedFieldTarget, type RepromptMode, type UriMatchMode } from "./enums";

/** The name an item, folder, collection or Send shows when it could not be decrypted. */
export const DECRYPTION_FAILED_NAME = "[error: cannot decrypt]";

export interface LoginUri {
  uri: string;
  /** null: the default detection ("Base domain (default)"). */
  match: UriMatchMode | null;
  /**
   * Set by decryption: true when the address's checksum holds (it is the
   * address this item was saved with, not a text the server moved here),
   * false when it does not. Only a verified address is shown as a website,
   * opened, asked for an icon or searched. Absent for an address typed here,
   * which a save gives a checksum; one left false never gets one.
   */
  verified?: boolean;
}

/** The addresses of a login that may be used as such (see `LoginUri.verified`). */
export function verifiedUris(login: LoginDetails): LoginUri[] {
  return login.uris.filter((entry) => entry.verified === true);
}

/**
 * The server's passkey entries of a login, kept as they came so that a save
 * sends them back: they are encrypted under the item key of the owner and key
 * recorded here, and are only re-encrypted when the item's key changes.
 */
export interface KeptPasskeys {
  credentials: unknown[];
  organizationId: string | null;
  key: string | null;
}

export interface LoginDetails {
  username: string;
  password: string;
  /** One-time-code secret or otpauth URI. */
  totp: string;
  passwordRevisionDate: string | null;
  uris: LoginUri[];
  hasPasskey: boolean;
  passkeys: KeptPasskeys | null;
  /** Members of the server's login this client does not read, sent back unchanged. */
  unread?: Record<string, unknown>;
}

export interface CardDetails {
  cardholderName: string;
  brand: string;
  number: string;
  expMonth: string;
  expYear: string;
  code: string;
}

/** A decrypted identity holds exactly the keys the server sent. */
export interface IdentityDetails {
  title: string;
  firstName: string;
  middleName: string;
  lastName: string;
  address1: string;
  address2: string;
  address3: string;
  city: string;
  state: string;
  postalCode: string;
  country: string;
  company: string;
  email: string;
  phone: string;
  ssn: string;
  username: string;
  passportNumber: string;
  licenseNumber: string;
}

export interface SecureNoteDetails {
  type: number;
}

export interface SshKeyDetails {
  privateKey: string;
  publicKey: string;
  /** "SHA256:" followed by unpadded base64. */
  keyFingerprint: string;
}

export interface CustomField {
  name: string;
  /** "true"/"false" for a `Boolean` field, empty for a `Linked` one. */
  value: string;
  type: FieldKind;
  linkedId: LinkedFieldTarget | null;
}

export interface PasswordHistoryEntry {
  /** An earlier password, or "<field name>: <value>" for an earlier hidden-field value. */
  password: string;
  lastUsedDate: string;
}

export interface AttachmentInfo {
  id: string;
  /** Where the server serves the encrypted file; may be relative. */
  url: string;
  fileName: string;
  /** base64 of the attachment's own 64-byte key; null when the item key applies. */
  key: string | null;
  size: string | number | null;
  sizeName: string | null;
}

export interface DecryptedCipher {
  /** Empty until the item is on the server. */
  id: string;
  organizationId: string | null;
  folderId: string | null;
  type: CipherKind;
  name: string;
  notes: string;
  favorite: boolean;
  edit: boolean;
  viewPassword: boolean;
  organizationUseTotp: boolean;
  reprompt: RepromptMode;
  login: LoginDetails | null;
  card: CardDetails | null;
  identity: IdentityDetails | null;
  secureNote: SecureNoteDetails | null;
  sshKey: SshKeyDetails | null;
  fields: CustomField[];
  /** Newest first, at most 5. */
  passwordHistory: PasswordHistoryEntry[];
  attachments: AttachmentInfo[];
  collectionIds: string[];
  creationDate: string;
  /** Sent back as `lastKnownRevisionDate` on update. */
  revisionDate: string;
  /** Set while the item is in the trash. */
  deletedDate: string | null;
  /** The item's own key, wrapped by the owner key. */
  key: string | null;
  /**
   * Members of the server's item this client does not read (`archivedDate`,
   * members a newer server adds): every save sends them back unchanged, so an
   * edit never drops what another client set.
   */
  unread?: Record<string, unknown>;
  /** Present only when some part failed to decrypt; such an item must not be saved. */
  decryptionFailed?: true;
}

export function blankLogin(): LoginDetails {
  return { username: "", password: "", totp: "", passwordRevisionDate: null, uris: [], hasPasskey: false, passkeys: null };
}

export function blankCard(): CardDetails {
  return { cardholderName: "", brand: "", number: "", expMonth: "", expYear: "", code: "" };
}

export function blankIdentity(): IdentityDetails {
  return {
    title: "",
    firstName: "",
    middleName: "",
    lastName: "",
    address1: "",
    address2: "",
    address3: "",
    city: "",
    state: "",
    postalCode: "",
    country: "",
    company: "",
    email: "",
    phone: "",
    ssn: "",
    username: "",
    passportNumber: "",
    licenseNumber: "",
  };
}

export function blankSshKey(): SshKeyDetails {
  return { privateKey: "", publicKey: "", keyFingerprint: "" };
}

/** A blank item of the type, with only that type's details filled. */
export function newCipher(type: CipherKind, folderId: string | null = null): DecryptedCipher {
  let login: LoginDetails | null = null;
  if (type === CipherKind.Login) {
    login = blankLogin();
    login.uris = [{ uri: "", match: null }];
  }
  return {
    id: "",
    organizationId: null,
    folderId,
    type,
    name: "",
    notes: "",
    favorite: false,
    edit: true,
    viewPassword: true,
    organizationUseTotp: false,
    reprompt: 0,
    login,
    card: type === CipherKind.Card ? blankCard() : null,
    identity: type === CipherKind.Identity ? blankIdentity() : null,
    secureNote: type === CipherKind.SecureNote ? { type: 0 } : null,
    sshKey: type === CipherKind.SshKey ? blankSshKey() : null,
    fields: [],
    passwordHistory: [],
    attachments: [],
    collectionIds: [],
    creationDate: "",
    revisionDate: "",
    deletedDate: null,
    key: null,
  };
}
