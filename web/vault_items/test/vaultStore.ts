// What the vault screens' tests set on the stand-in store: an unlocked vault
// that has been read, no website icons, and the store's own breached-password
// lookup over the endpoint the tests mock.
import type { AppState } from "../../app_state";
import { createAccountSecuritySlice } from "../../app_state/accountSecuritySlice";
import { DEFAULT_SETTINGS } from "../../app_state/settings";
import { resetAppStore, type StandInState } from "../../app_state/test/standInStore";
import { type DecryptedVault, emptyVault } from "../../vault_crypto";

/** A fresh store for each test, with the vault given. */
export function resetVaultStore(vault: DecryptedVault = emptyVault(), patch: Partial<AppState> = {}): StandInState {
  return resetAppStore(
    { status: "unlocked", vault, vaultLoaded: true, settings: { ...DEFAULT_SETTINGS, showIcons: false } },
    (store) => ({ breachedPasswordCount: createAccountSecuritySlice({ get: store.getState }).breachedPasswordCount }),
    patch,
  );
}
