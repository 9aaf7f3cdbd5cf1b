// Vault browsing and the item view: the vault screen, the item view and the
// pieces other screens share (one-time codes, filters, display helpers).

export {
  BASE32_ALPHABET,
  computeTotp,
  decodeBase32,
  formatTotpCode,
  parseTotp,
  STEAM_ALPHABET,
  type TotpCode,
  type TotpParams,
} from "./totp";
export { useTotp } from "./useTotp";
export { TotpCountdown } from "./TotpCountdown";
export { TotpBadge } from "./TotpBadge";

export {
  matchesVaultFilter,
  parseVaultFilter,
  sameVaultFilter,
  serializeVaultFilter,
  type VaultFilter,
  vaultFilterTitle,
  type VaultNameMaps,
  vaultNameMaps,
} from "./vaultFilter";
export { matchesVaultSearch } from "./vaultSearch";
export { inVaultScope, resolveVaultScope, type VaultScope, vaultScopeLabel } from "./vaultScope";
export { countVault, type VaultCounts } from "./vaultCounts";
export {
  filteredListPath,
  itemEditPath,
  itemViewPath,
  newItemKeys,
  newItemPath,
  VAULT_LIST_KEYS,
  vaultListPath,
  vaultQuery,
} from "./vaultUrl";
export { useVaultScope } from "./useVaultScope";
export { useVaultLookups } from "./useVaultLookups";

export { ITEM_TYPE_INFO, ITEM_TYPE_ORDER, type ItemTypeInfo, itemTypeInfo } from "./itemTypeInfo";
export { canLaunchUri, itemSubtitle, launchableUri } from "./itemDisplay";
export { ItemIcon } from "./ItemIcon";
export { cleanAttachmentFileName } from "./attachmentFileName";

export { ItemActionsProvider, type ItemActions, useItemActions } from "./useItemActions";
export { buildItemMenu } from "./buildItemMenu";

export { VaultScreen } from "./VaultScreen";
export { VaultListRow } from "./VaultListRow";
export { OwnerBadge } from "./OwnerBadge";
export { NewItemMenu } from "./NewItemMenu";
export { FolderDialog } from "./FolderDialog";

export { ItemViewScreen } from "./ItemViewScreen";
export { SecretFieldRow } from "./SecretFieldRow";
export { TotpFieldRow } from "./TotpFieldRow";
export { ExposedPasswordCheck } from "./ExposedPasswordCheck";
export { AttachmentsSection, MAX_ATTACHMENT_BYTES } from "./AttachmentsSection";
export { PasswordHistoryDialog } from "./PasswordHistoryDialog";
export { CollectionsDialog } from "./CollectionsDialog";
export { MoveToOrganizationDialog } from "./MoveToOrganizationDialog";
