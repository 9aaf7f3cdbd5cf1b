// Vault browsing and the item view: the vault screen, the item view and the
// pieces other screens share (the list's addresses, the item's kind, subtitle
// and icon, its actions, the folder dialog).

export { itemViewPath, VAULT_LIST_KEYS, vaultListPath } from "./vaultUrl";

export { itemTypeInfo } from "./itemTypeInfo";
export { itemSubtitle } from "./itemDisplay";
export { ItemIcon } from "./ItemIcon";

export { useItemActions } from "./useItemActions";

export { VaultScreen } from "./VaultScreen";
export { FolderDialog } from "./FolderDialog";

export { ItemViewScreen } from "./ItemViewScreen";
