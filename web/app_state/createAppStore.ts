// Assembles the one observable store from its slices. zustand is used here
// and nowhere else in this folder; screens read the store through selectors.
import { createStore, type StoreApi } from "zustand/vanilla";
import { setSecretProtection, setTokenStore, type SyncData } from "../server_api";
import { AccountRecords } from "./accountRecords";
import { createAccountSecuritySlice } from "./accountSecuritySlice";
import { DataFolderWatch } from "./dataFolder";
import { createImportExportSlice } from "./importExportSlice";
import { initialFields } from "./initialFields";
import { createOrganizationsSlice } from "./organizationsSlice";
import { hostPageRenewal, type PageRenewal } from "./pageHandover";
import { PersistedState } from "./persistedState";
import { prepareNextPageOnceOpen } from "./pageRenewal";
import { isProtectedText, keyNotRemovedMessage, protectText, unprotectText } from "./protection";
import { SessionGuard } from "./sessionGuard";
import { createSessionSlice } from "./sessionSlice";
import { browserStorage, type KeyValueStorage } from "./storage";
import { browserSyncCache, type SyncCache, SyncCacheQueue } from "../vault_sync";
import { persistenceOperations, type StoreContext } from "./storeContext";
import { createSyncSlice } from "./syncSlice";
import type { AppState } from "./types";
import { createUiSlice } from "./uiSlice";
import { createVaultDataSlice } from "./vaultDataSlice";

export interface AppStoreOptions {
  storage?: KeyValueStorage;
  /** Where each account's cached sync is kept; the web view's IndexedDB by default. */
  syncCache?: SyncCache;
  now?: () => number;
  /** How a lock or a log-out starts the page afresh; the host's window commands by default. */
  pageRenewal?: PageRenewal;
}

export interface AppStore extends StoreApi<AppState> {
  /** The start step, awaited by the application root before any route shows. */
  autoUnlockAtStart(): Promise<void>;
  /** Resolves once every write waiting for the host's protection has been made. */
  whenPersisted(): Promise<void>;
  /** The active account's whole cached sync, encrypted, read back from the cache (an export needs its items). */
  cachedSync(): Promise<SyncData | undefined>;
}

export function createAppStore(options: AppStoreOptions = {}): AppStore {
  // Set once the store exists; the first check (at start) answers after that.
  let reportProblem = (_message: string | null) => {};
  const folder = new DataFolderWatch((message) => reportProblem(message));
  const storage = folder.watching(options.storage ?? browserStorage());
  const now = options.now ?? (() => Date.now());
  const cache = new SyncCacheQueue(options.syncCache ?? browserSyncCache());
  // The store exists by the time a removal can fail.
  // One going (a log-out) removes the key of each of its secrets: a keyring that refuses is told once, not per key.
  const keyNotRemoved = (error: unknown) => {
    const message = keyNotRemovedMessage(error);
    if (!store.getState().toasts.some((shown) => shown.message === message)) store.getState().toast(message, "error");
  };
  const records = new AccountRecords(storage, cache, undefined, keyNotRemoved);
  const persisted = new PersistedState(storage);
  let session: ReturnType<typeof createSessionSlice>;
  let context: StoreContext;

  const store = createStore<AppState>()((set, get) => {
    const base = {
      get,
      // What the persistence table keeps is written before the change is published.
      set: (partial: Partial<AppState>) => {
        persisted.write(partial);
        set(partial);
      },
      storage,
      records,
      cache,
      persisted,
      guard: new SessionGuard(() => get().account?.userId ?? null),
      pinKeys: new Map<string, string>(),
      unlockMasterKey: null,
      discardedAtLock: new Set<string>(),
      syncAhead: null,
      renewal: options.pageRenewal ?? hostPageRenewal,
      now,
      clipboardClearing: null,
    };
    const ctx: StoreContext = { ...base, ...persistenceOperations(base) };
    context = ctx;
    session = createSessionSlice(ctx);

    const stored = records.loadActiveAccount();
    return {
      ...initialFields(now()),
      status: stored ? "locked" : "loggedOut",
      account: stored ? records.revealKnown(stored) : null,
      accounts: records.summaries(),
      ...persisted.initial(),
      ...createUiSlice(ctx),
      ...session.actions,
      ...createSyncSlice(ctx),
      ...createVaultDataSlice(ctx),
      ...createAccountSecuritySlice(ctx),
      ...createOrganizationsSlice(ctx),
      ...createImportExportSlice(ctx),
    };
  });

  reportProblem = (message) => {
    if (store.getState().storageProblem !== message) store.setState({ storageProblem: message });
  };
  void folder.check();
  setTokenStore(session!.tokenStore);
  setSecretProtection({ protectText, unprotectText, isProtectedText });
  prepareNextPageOnceOpen(store.subscribe, context!.renewal);

  return Object.assign(store, {
    autoUnlockAtStart: () => session.autoUnlockAtStart(),
    whenPersisted: async () => {
      await records.secrets.settled();
      await persisted.settled();
      await cache.settled();
    },
    cachedSync: () => context.wholeCachedSync(),
  });
}
