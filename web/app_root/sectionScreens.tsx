// The unlocked sections' screens, each built in its own folder; the routes
// take them from here. They load on their own, after the first screen: the
// login and lock screens paint without parsing them, and `preloadSectionScreens`
// fetches them while the user types the password.
import { type ComponentType, lazy } from "react";

const importExport = () => import("../import_export");
const itemEditor = () => import("../item_editor");
const sendScreens = () => import("../send_screens");
const settingsScreens = () => import("../settings_screens");
const health = () => import("../settings_screens/health");
const organizations = () => import("../settings_screens/organizations");
const vaultBrowser = () => import("../vault_browser");

function screen<M, P>(load: () => Promise<M>, pick: (module: M) => ComponentType<P>) {
  return lazy(async () => ({ default: pick(await load()) }));
}

export const ExportVaultScreen = screen(importExport, (m) => m.ExportVaultScreen);
export const ImportItemsScreen = screen(importExport, (m) => m.ImportItemsScreen);
export const GeneratorScreen = screen(itemEditor, (m) => m.GeneratorScreen);
export const ItemEditScreen = screen(itemEditor, (m) => m.ItemEditScreen);
export const SendEditScreen = screen(sendScreens, (m) => m.SendEditScreen);
export const SendListScreen = screen(sendScreens, (m) => m.SendListScreen);
export const FoldersScreen = screen(settingsScreens, (m) => m.FoldersScreen);
export const SettingsScreen = screen(settingsScreens, (m) => m.SettingsScreen);
export const VaultHealthScreen = screen(health, (m) => m.VaultHealthScreen);
export const OrganizationDetailScreen = screen(organizations, (m) => m.OrganizationDetailScreen);
export const OrganizationsScreen = screen(organizations, (m) => m.OrganizationsScreen);
export const ItemViewScreen = screen(vaultBrowser, (m) => m.ItemViewScreen);
export const VaultScreen = screen(vaultBrowser, (m) => m.VaultScreen);

/** Loads every section's code; a failed load is tried again when its screen first shows. */
export function preloadSectionScreens(): void {
  for (const load of [vaultBrowser, itemEditor, sendScreens, settingsScreens, health, organizations, importExport]) load().catch(() => {});
}
