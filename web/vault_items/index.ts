// The vault's items as the screens show them and act on them, shared by the
// vault browser, the item form and the settings: the list's addresses, an
// item's kind, subtitle, icon and one-time code, its actions, the folder dialog.

export { filteredListPath, itemViewPath, newItemPath, VAULT_LIST_KEYS, vaultListPath, withScope, withSearch } from "./vaultUrl";

export { ITEM_TYPE_INFO, ITEM_TYPE_ORDER, itemTypeInfo } from "./itemTypeInfo";
export { canLaunchUri, itemSubtitle, launchableUri } from "./itemDisplay";
export { ItemIcon } from "./ItemIcon";
export { ownerChoices } from "./ownerChoices";
export { computeTotp, formatTotpCode, type TotpCode } from "./totp";

export { type ItemActions, ItemActionsProvider, useItemActions } from "./useItemActions";

export { FolderDialog } from "./FolderDialog";
