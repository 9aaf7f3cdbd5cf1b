// The unlocked sections' screens, each built in its own folder; the routes
// take them from here.
export { ExportVaultScreen, ImportItemsScreen } from "../../import_export";
export { GeneratorScreen, ItemEditScreen } from "../../item_editor";
export { SendEditScreen, SendListScreen } from "../../send_screens";
export { FoldersScreen, SettingsScreen } from "../../settings_screens";
export { VaultHealthScreen } from "../../settings_screens/health";
export { OrganizationDetailScreen, OrganizationsScreen } from "../../settings_screens/organizations";
export { ItemViewScreen, VaultScreen } from "../../vault_browser";
