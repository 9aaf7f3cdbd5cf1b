// The import and export screens; their work runs in the store.

export { ExportVaultScreen } from "./ExportVaultScreen";
export { ImportItemsScreen } from "./ImportItemsScreen";
