// The settings hub, the folders screen, the account dialogs and the
// fingerprint phrase the organisation screens also show.
export { SettingsScreen } from "./SettingsScreen";
export { FoldersScreen } from "./FoldersScreen";
export { FingerprintPhraseDialog } from "./FingerprintPhraseDialog";
export { SetPinDialog } from "./SetPinDialog";
export { ChangeMasterPasswordDialog } from "./ChangeMasterPasswordDialog";
export { MyAccountDialog } from "./MyAccountDialog";
export { fingerprintPhrase } from "./fingerprintPhrase";
export { CLEAR_CLIPBOARD_OPTIONS, VAULT_TIMEOUT_OPTIONS } from "./settingsOptions";
