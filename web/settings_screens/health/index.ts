// The vault health reports screen.
export { VaultHealthScreen } from "./VaultHealthScreen";
