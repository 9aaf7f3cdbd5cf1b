import type { AccountTokens, MemberCollectionAccess, ServerMember, TwoStepSubmission } from "../server_api";
import type { LoginResult, Registration, SeenOrganizations } from "../account_flows";
import type { DecryptedCipher, DecryptedSend, DecryptedVault, KdfConfig, SendDraft, UnlockedKeys } from "../vault_crypto";
import type { Instant } from "./activityClock";
import type { Settings } from "./settings";
import type { CachedSync } from "../vault_sync";
import type { ExportFormat, ExportType, ImportFormatValue, ImportProgress } from "../vault_transfer";

export type SessionStatus = "loggedOut" | "locked" | "unlocked";

/** One account stored on this device, in its in-memory form (secrets plain). */
export interface AccountRecord {
  serverUrl: string;
  userId: string;
  email: string;
  name: string;
  kdf: KdfConfig;
  /** Null when the stored tokens could not be unprotected. */
  tokens: AccountTokens | null;
  protectedUserKey: string;
  encPrivateKey: string | null;
  localPasswordHash: string;
  /** The last sync response, as far as memory keeps it: its part without items and the changes since; the cache holds its bytes. */
  sync?: CachedSync;
  lastSync?: string;
  avatarColor?: string | null;
  pinProtectedUserKey?: string | null;
  biometricUnlock?: boolean;
  /** base64 of the 64-byte user key, kept only while the vault time-out is "Never". */
  autoUnlockKey?: string | null;
  /** The account's organisations as this device has seen them: each one's first key, and whether it is listed. */
  seenOrganizations?: SeenOrganizations | null;
}

export interface AccountSummary {
  userId: string;
  email: string;
  name: string;
  serverUrl: string;
  avatarColor: string | null;
}

export interface Toast {
  id: number;
  message: string;
  kind: "success" | "error";
}

export interface GeneratorHistoryEntry {
  value: string;
  /** ISO 8601, UTC. */
  date: string;
}

/** An attachment fetched and decrypted. */
export interface DownloadedFile {
  name: string;
  data: Uint8Array;
}

/** The file a screen hands to an upload: a name and its bytes. */
export interface UploadFile {
  name: string;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export interface AppFields {
  status: SessionStatus;
  account: AccountRecord | null;
  accounts: AccountSummary[];
  addingAccount: boolean;
  unlockedKeys: UnlockedKeys | null;
  vault: DecryptedVault;
  /** The vault holds the account's items, from the cached copy or a sync; false while none has been read. */
  vaultLoaded: boolean;
  syncing: boolean;
  /** Why the last sync of this session failed; null once one succeeds. */
  syncFailure: string | null;
  /** How many screens show `syncFailure` themselves now (the vault list's notice): while one does, no toast says it again. */
  syncFailureShown: number;
  settings: Settings;
  generatorHistory: GeneratorHistoryEntry[];
  toasts: Toast[];
  /** The user's last activity, which the vault time-out counts from. */
  lastActivity: Instant;
  /** Why what is written now does not last (the data folder cannot take writes), in plain words; null while it does. */
  storageProblem: string | null;
  /** The page is handing over to a new one after a lock or a log-out: it shows nothing more. */
  renewing: boolean;
}

export interface UiActions {
  toast(message: string, kind?: Toast["kind"]): void;
  dismissToast(id: number): void;
  /** For a screen that shows `syncFailure` itself, while it does; the function it returns ends that. */
  showSyncFailureHere(): () => void;
  copy(text: string, label?: string): Promise<void>;
  /** `copy` that also tells whether the clipboard took the text (a refusal is toasted already). */
  tryCopy(text: string, label?: string): Promise<boolean>;
  updateSettings(patch: Partial<Settings>): void;
  addGeneratorHistory(value: string): void;
  clearGeneratorHistory(): void;
  /** A form's unsaved changes went with the lock of `userId`: that account's next unlock says so. */
  noteDiscardedAtLock(userId: string): void;
}

/** Asks the user whether to go on with the key settings the text describes; without an answer of yes nothing is sent. */
export type KdfQuestion = (question: string) => Promise<boolean>;

export interface SessionActions {
  /**
   * Logs in on the picker's server; with `twoStep`, reuses the keys the password step derived.
   * Settings weaker than those last used here (or PBKDF2 below 100,000 for a first log-in) go ahead only once `ask` agrees.
   */
  logIn(email: string, password: string, twoStep?: TwoStepSubmission, ask?: KdfQuestion): Promise<void>;
  /** Mails the code of the login waiting for its second step. */
  sendLoginEmailCode(): Promise<void>;
  /** Drops the keys of a login waiting for its second step. */
  forgetLogIn(): void;
  completeLogin(result: LoginResult): Promise<void>;
  /** `ask` as for `logIn`, when an account whose tokens were not kept is logged in afresh. */
  unlockWithPassword(password: string, ask?: KdfQuestion): Promise<void>;
  canUnlockWithPin(): boolean;
  unlockWithPin(pin: string): Promise<void>;
  setPin(pin: string | null): Promise<void>;
  setBiometricUnlock(enabled: boolean): Promise<void>;
  unlockWithBiometrics(): Promise<void>;
  lock(): void;
  timeoutNow(): void;
  logout(): void;
  switchAccount(userId: string): Promise<void>;
  beginAddAccount(): void;
  cancelAddAccount(): void;
  touch(): void;
}

export interface VaultActions {
  sync(options?: { silent?: boolean }): Promise<void>;
  /**
   * A silent sync whose answer holds every change made before the call: a sync
   * under way is waited for, then one of its own runs, shared by every call
   * made meanwhile. Fails with that sync's error; does nothing while no vault is open.
   */
  syncAfterChange(): Promise<void>;
  saveCipher(cipher: DecryptedCipher, collectionIds?: string[]): Promise<DecryptedCipher>;
  moveToOrganization(cipher: DecryptedCipher, organizationId: string, collectionIds: string[]): Promise<void>;
  updateCollections(cipher: DecryptedCipher, collectionIds: string[]): Promise<void>;
  deleteCipher(id: string, permanent: boolean): Promise<void>;
  restoreCipher(id: string): Promise<void>;
  toggleFavorite(cipher: DecryptedCipher): Promise<void>;
  addAttachment(cipher: DecryptedCipher, file: UploadFile): Promise<void>;
  downloadAttachment(cipher: DecryptedCipher, attachmentId: string): Promise<DownloadedFile>;
  deleteAttachment(cipher: DecryptedCipher, attachmentId: string): Promise<void>;
  saveFolder(id: string | null, name: string): Promise<string>;
  deleteFolder(id: string): Promise<void>;
  /** Edits the Send that `id` names, or creates one without it. */
  saveSend(draft: SendDraft & { id?: string | null }, file?: UploadFile | null): Promise<DecryptedSend>;
  deleteSend(id: string): Promise<void>;
  removeSendPassword(id: string): Promise<void>;
}

export interface AccountSecurityActions {
  /** Checks the password against the active account's stored hash; false without an account. */
  verifyMasterPassword(password: string): Promise<boolean>;
  /** Checks the current password, changes it on the server, then logs out. */
  changeMasterPassword(current: string, next: string, hint: string): Promise<void>;
  /** Deletes the account on the server with the password's proof, then logs out; false without an account. */
  deleteAccount(password: string): Promise<boolean>;
  /** Registers a new account on the picker's server; nothing is kept, the user logs in next. */
  register(registration: Registration): Promise<void>;
  requestPasswordHint(email: string): Promise<unknown>;
  /** Saves the profile's name and syncs silently. */
  updateProfile(name: string): Promise<void>;
  /** How often the password of this SHA-1 (hex) appears in the breached-password range service. */
  breachedPasswordCount(sha1Hex: string): Promise<number>;
  /** The range service's answer for one 5-hex prefix: each suffix with its count. */
  breachedRange(prefix: string): Promise<Map<string, number>>;
  /** The server's own version, when it tells one. */
  serverVersion(): Promise<string | null>;
  /** The user's public key (SPKI) from the private key the vault holds; null when it is missing or does not open. */
  ownPublicKey(): Promise<Uint8Array | null>;
}

/** A collection as an organisation's page lists it, its name decrypted where the key is held. */
export interface OrganizationCollection {
  id: string;
  name: string;
}

export interface OrganizationLists {
  members: ServerMember[];
  collections: OrganizationCollection[];
}

export interface OrganizationActions {
  /** Makes the organisation's keys here and sends them; resolves with its id once a silent sync brought it in. */
  createOrganization(draft: { name: string; billingEmail: string; collectionName: string }): Promise<string>;
  leaveOrganization(organizationId: string): Promise<void>;
  deleteOrganization(organizationId: string, password: string): Promise<void>;
  /** The members and collections of an organisation the user administers. */
  organizationLists(organizationId: string): Promise<OrganizationLists>;
  /** The lists, and a silent sync besides. */
  openOrganization(organizationId: string): Promise<OrganizationLists>;
  inviteMembers(organizationId: string, emails: string[], role: number, access: MemberCollectionAccess[]): Promise<void>;
  /** Hands the member the organisation key, encrypted to their public key, once `approve` accepts that key; false when refused. */
  confirmMember(organizationId: string, member: ServerMember, approve: (publicKey: Uint8Array) => Promise<boolean>): Promise<boolean>;
  removeMember(organizationId: string, memberId: string): Promise<void>;
  /** Creates a collection (null id) or renames one, its name encrypted under the organisation key. */
  saveCollection(organizationId: string, collectionId: string | null, name: string): Promise<void>;
  deleteCollection(organizationId: string, collectionId: string): Promise<void>;
}

/** What the import screen hands over: the source and the user's choices. */
export interface ImportChoices {
  format: ImportFormatValue;
  /** The chosen file, read as UTF-8 text; it wins over the pasted text. */
  file: { text(): Promise<string> } | null;
  pasted: string;
  /** The file password; empty means none. */
  password: string;
  /** The existing folder every item goes into; null keeps the folders of the file. */
  folderId: string | null;
}

export interface ExportChoices {
  format: ExportFormat;
  exportType: ExportType;
  filePassword: string;
}

/** What an export leaves out because it could not be decrypted. */
/** What an export leaves out. */
export interface ExportLeftOut {
  /** The items and folders that could not be decrypted. */
  items: number;
  folders: number;
  /** The items of kinds the format has no place for (the CSV's cards, identities and SSH keys); absent when none. */
  kinds?: { cards: number; identities: number; sshKeys: number };
}

export interface ImportExportActions {
  /**
   * Reads the source, asks `confirm` with the number of items read, then
   * encrypts and sends them, telling `progress` after every step; a sync
   * follows on its own. Resolves with the number imported, or null when
   * `confirm` declined (nothing sent). A failure says what the server holds.
   */
  importItems(
    choices: ImportChoices,
    confirm: (count: number) => Promise<boolean>,
    progress?: (progress: ImportProgress) => void,
  ): Promise<number | null>;
  /**
   * Asks `confirm` with what the export would leave out (null: nothing), then
   * builds the document and hands it to the host's save dialog. Null when
   * declined; `written` is false when the user cancelled the save dialog.
   */
  exportVault(
    choices: ExportChoices,
    confirm: (leftOut: ExportLeftOut | null) => Promise<boolean>,
  ): Promise<{ written: boolean; leftOut: ExportLeftOut | null } | null>;
}

export type AppState = AppFields &
  UiActions &
  SessionActions &
  VaultActions &
  AccountSecurityActions &
  OrganizationActions &
  ImportExportActions;
