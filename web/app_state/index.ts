// Application state, persistence, locking and the platform services the
// screens use. React appears here only in the selector hooks.

export { activeServerUrl, appStore, autoUnlockAtStart } from "./appStore";
export { type AppStore, type AppStoreOptions, createAppStore } from "./createAppStore";
export { DEFAULT_SETTINGS, type GeneratorSettings, type Settings, TIMEOUT_NEVER, TIMEOUT_ON_RESTART } from "./settings";
export type {
  AccountRecord,
  AccountSummary,
  AppState,
  DownloadedFile,
  ExportChoices,
  ExportLeftOut,
  GeneratorHistoryEntry,
  ImportChoices,
  OrganizationCollection,
  OrganizationLists,
  SessionStatus,
  Toast,
  UploadFile,
} from "./types";
export { type KeyValueStorage } from "./storage";
export { MAX_ACCOUNTS } from "./accountLimit";
export { BIOMETRICS_GONE_MESSAGE } from "./unlockActions";
export { UNKEYED_ATTACHMENTS_MESSAGE } from "./vaultDataSlice";
export { DEFAULT_COLLECTION_NAME } from "./createOrganization";
export { NO_ACCOUNT_KEYS_MESSAGE, NOT_ACCEPTED_MESSAGE } from "./organizationsSlice";

export { readClipboard, writeClipboard } from "./clipboard";
export { externalUrl, openExternalUrl } from "./openExternalUrl";
export { NO_SAVE_DIALOG_MESSAGE, pickFile, saveFileAs, saveFileThroughHost } from "./files";
export { isProtectedText, protectText, unprotectText } from "./protection";
export {
  biometricKeyName,
  biometricLabels,
  type BiometricStatus,
  getBiometricStatus,
  removeBiometricSecret,
  retrieveBiometricSecret,
  storeBiometricSecret,
} from "./biometrics";
export { useBiometricStatus } from "./useBiometricStatus";
