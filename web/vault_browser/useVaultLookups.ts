import type { DecryptedVault } from "../vault_crypto";
import { useAppState } from "../ui_foundation";
import { type VaultNameMaps, vaultNameMaps } from "./vaultFilter";

// One set of maps per vault value, shared by every reader (each list row's owner badge reads it).
const built = new WeakMap<DecryptedVault, VaultNameMaps>();

/** Rebuilt whenever the vault in the store changes. */
export function useVaultLookups(): VaultNameMaps {
  const vault = useAppState((s) => s.vault);
  let maps = built.get(vault);
  if (!maps) {
    maps = vaultNameMaps(vault);
    built.set(vault, maps);
  }
  return maps;
}
