// What a store holds before it has read any account: the store starts from
// it, and so do the tests' stand-in stores.
import { emptyVault } from "../vault_crypto";
import { instantNow } from "./activityClock";
import { DEFAULT_SETTINGS } from "./settings";
import type { AppFields } from "./types";

export function initialFields(now: number): AppFields {
  return {
    status: "loggedOut",
    account: null,
    accounts: [],
    addingAccount: false,
    unlockedKeys: null,
    vault: emptyVault(),
    vaultLoaded: false,
    syncing: false,
    syncFailure: null,
    syncFailureShown: 0,
    settings: DEFAULT_SETTINGS,
    generatorHistory: [],
    toasts: [],
    lastActivity: instantNow(now),
    storageProblem: null,
    renewing: false,
  };
}
