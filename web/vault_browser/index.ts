// Vault browsing and the item view: the vault screen and the item view.

export { VaultScreen } from "./VaultScreen";

export { ItemViewScreen } from "./ItemViewScreen";
