// The settings hub and the folders screen. The organisations and the vault
// health reports have faces of their own (`organizations`, `health`), each
// loaded on its own.
export { SettingsScreen } from "./SettingsScreen";
export { FoldersScreen } from "./FoldersScreen";
