import type { AccountTokens } from "../server_api";
import type { LoginResult, TwoStepSubmission } from "../account_flows";
import type { DecryptedCipher, DecryptedSend, DecryptedVault, KdfConfig, SendDraft, UnlockedKeys } from "../vault_crypto";
import type { Settings } from "./settings";
import type { CachedSync } from "../vault_sync/syncCache";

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
  ring: UnlockedKeys | null;
  vault: DecryptedVault;
  syncing: boolean;
  settings: Settings;
  generatorHistory: GeneratorHistoryEntry[];
  toasts: Toast[];
  lastActivity: number;
}

export interface UiActions {
  toast(message: string, kind?: Toast["kind"]): void;
  dismissToast(id: number): void;
  copy(text: string, label?: string): Promise<void>;
  /** `copy` that also tells whether the clipboard took the text (a refusal is toasted already). */
  tryCopy(text: string, label?: string): Promise<boolean>;
  updateSettings(patch: Partial<Settings>): void;
  addGeneratorHistory(value: string): void;
  clearGeneratorHistory(): void;
}

export interface SessionActions {
  /** Logs in on the picker's server; with `twoStep`, reuses the keys the password step derived. */
  logIn(email: string, password: string, twoStep?: TwoStepSubmission): Promise<void>;
  /** Mails the code of the login waiting for its second step. */
  sendLoginEmailCode(): Promise<void>;
  /** Drops the keys of a login waiting for its second step. */
  forgetLogIn(): void;
  completeLogin(result: LoginResult): Promise<void>;
  unlockWithPassword(password: string): Promise<void>;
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
  saveSend(draft: SendDraft, file?: UploadFile | null): Promise<DecryptedSend>;
  deleteSend(id: string): Promise<void>;
  removeSendPassword(id: string): Promise<void>;
}

export type AppState = AppFields & UiActions & SessionActions & VaultActions;
