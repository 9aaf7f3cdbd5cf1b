// The one stand-in for the store in the screens' and the kit's tests: the
// real store's fields as a fresh store holds them, every action a spy with a
// safe default (the few the screens watch change the fields as the store
// does), and overrides typed by the store's own state, so a stand-in cannot
// drift from its shape. `standInAppState` is the app_state module for
// `vi.mock`: this store, stand-ins for the host's services, and the real
// constants; it is typed by the real module, so a new export is given here too.
//
//   vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
//   beforeEach(() => resetAppStore({ status: "unlocked" }));
//
// The mock loads this module itself: a file imported before it may reach the
// store's module first.
import { type Mock, vi } from "vitest";
import { createStore, type StoreApi } from "zustand/vanilla";
import type * as AppStateModule from "..";
import { getServerUrl } from "../../server_api";
import { MAX_ACCOUNTS } from "../accountLimit";
import { elapsedSince, instantNow } from "../activityClock";
import { createAccountSecuritySlice } from "../accountSecuritySlice";
import { type BiometricStatus, UNAVAILABLE_BIOMETRICS } from "../biometrics";
import { DEFAULT_COLLECTION_NAME } from "../createOrganization";
import { initialFields } from "../initialFields";
import { syncedAfterChange } from "../syncAfterChange";
import { TIMEOUT_NEVER } from "../settings";
import type { AccountRecord, AccountSummary, AppFields, AppState } from "../types";

type ActionName = Exclude<keyof AppState, keyof AppFields>;
type Actions = { [K in ActionName]: AppState[K] };

export type StandInState = AppFields & { [K in ActionName]: Mock<AppState[K]> };
export type StandInStore = StoreApi<StandInState>;
/** Fields and actions that differ from the blank stand-in; a function builds them over the store (the store's own slices, say). */
export type StandInOverrides = Partial<AppState> | ((store: StandInStore) => Partial<AppState>);

/** An account record as the store keeps it, with the parts the screens show filled in. */
export function fakeAccount(userId: string, extra: Partial<AccountRecord> = {}): AccountRecord {
  return {
    serverUrl: "http://127.0.0.1:8087",
    userId,
    email: `${userId}@example.com`,
    name: "",
    kdf: { kdf: 0, kdfIterations: 600_000 },
    tokens: { accessToken: "access", refreshToken: "refresh" },
    protectedUserKey: "",
    encPrivateKey: null,
    localPasswordHash: "",
    avatarColor: null,
    ...extra,
  };
}

export function summaryOf(account: AccountRecord): AccountSummary {
  const { userId, email, name, serverUrl, avatarColor } = account;
  return { userId, email, name, serverUrl, avatarColor: avatarColor ?? null };
}

function blankActions(store: StandInStore): Actions {
  const set = (patch: Partial<AppFields>) => store.setState(patch);
  const fields = () => store.getState();
  let nextToast = 1;
  return {
    toast: (message, kind = "success") => set({ toasts: [...fields().toasts, { id: nextToast++, message, kind }] }),
    dismissToast: (id) => set({ toasts: fields().toasts.filter((toast) => toast.id !== id) }),
    showSyncFailureHere: () => () => {},
    copy: async () => {},
    tryCopy: async () => true,
    updateSettings: (patch) => set({ settings: { ...fields().settings, ...patch } }),
    addGeneratorHistory: (value) =>
      set({
        generatorHistory: [
          { value, date: new Date().toISOString() },
          ...fields().generatorHistory.filter((entry) => entry.value !== value),
        ],
      }),
    clearGeneratorHistory: () => set({ generatorHistory: [] }),
    noteDiscardedAtLock: () => {},

    logIn: async () => set({ status: "unlocked", addingAccount: false }),
    sendLoginEmailCode: async () => {},
    forgetLogIn: () => {},
    completeLogin: async () => set({ status: "unlocked", addingAccount: false }),
    unlockWithPassword: async () => {},
    canUnlockWithPin: () => false,
    unlockWithPin: async () => {},
    setPin: async () => {},
    setBiometricUnlock: async () => {},
    unlockWithBiometrics: async () => {},
    lock: () => set({ status: "locked" }),
    timeoutNow: () => set({ status: "locked" }),
    logout: () => set({ status: "loggedOut", account: null, accounts: [] }),
    switchAccount: async () => {},
    beginAddAccount: () => set({ addingAccount: true, status: "loggedOut" }),
    cancelAddAccount: () => set({ addingAccount: false }),
    touch: () => set({ lastActivity: instantNow() }),

    sync: async () => {},
    syncAfterChange: async () => {},
    saveCipher: async (cipher) => cipher,
    moveToOrganization: async () => {},
    updateCollections: async () => {},
    deleteCipher: async () => {},
    restoreCipher: async () => {},
    toggleFavorite: async () => {},
    addAttachment: async () => {},
    downloadAttachment: async () => ({ name: "file.txt", data: new Uint8Array([1]) }),
    deleteAttachment: async () => {},
    saveFolder: async () => "folder-id",
    deleteFolder: async () => {},
    saveSend: async () => {
      throw new Error("the stand-in store saves no Send");
    },
    deleteSend: async () => {},
    removeSendPassword: async () => {},

    verifyMasterPassword: async () => false,
    changeMasterPassword: async () => {},
    deleteAccount: async () => false,
    register: async () => {},
    requestPasswordHint: async () => undefined,
    updateProfile: async () => {},
    breachedPasswordCount: async () => 0,
    breachedRange: async () => new Map(),
    serverVersion: async () => null,
    ownPublicKey: async () => null,

    createOrganization: async () => "organization-id",
    leaveOrganization: async () => {},
    deleteOrganization: async () => {},
    organizationLists: async () => ({ members: [], collections: [] }),
    openOrganization: async () => ({ members: [], collections: [] }),
    inviteMembers: async () => {},
    confirmMember: async () => false,
    removeMember: async () => {},
    saveCollection: async () => {},
    deleteCollection: async () => {},

    importItems: async () => null,
    exportVault: async () => null,
  };
}

/** Every function of `values` a spy (one that is a spy already stays as it is). */
function spied(values: Partial<AppState>): Partial<StandInState> {
  const out: Record<string, unknown> = { ...values };
  for (const [name, value] of Object.entries(out)) {
    if (typeof value === "function" && !vi.isMockFunction(value)) out[name] = vi.fn(value as (...args: unknown[]) => unknown);
  }
  return out as Partial<StandInState>;
}

/**
 * Makes `store`'s state afresh: the blank fields and actions, then each
 * override in turn (a function sees the state built so far); returns the state.
 */
function resetStandIn(store: StandInStore, ...overrides: StandInOverrides[]): StandInState {
  store.setState(spied({ ...initialFields(Date.now()), ...blankActions(store) }) as StandInState, true);
  for (const override of overrides) store.setState(spied(typeof override === "function" ? override(store) : override));
  return store.getState();
}

/** The store's own account-security actions over the stand-in, for tests that stand in for the flows and endpoints beneath them. */
export const realAccountSecurity: StandInOverrides = (store) => createAccountSecuritySlice({ get: store.getState });

/** A stand-in store of its own. */
export function standInStore(...overrides: StandInOverrides[]): StandInStore {
  const store = createStore<StandInState>()(() => ({}) as StandInState);
  resetStandIn(store, ...overrides);
  return store;
}

/** The store the stand-in module hands out. */
export const appStore = standInStore();

/** The host's services the screens reach through the store's module, as spies: links open, no file is picked, saves are written. */
export const hostServices = {
  openExternalUrl: vi.fn(async (_url: string) => {}),
  pickFile: vi.fn(async (_accept?: string): Promise<File | null> => null),
  saveFileAs: vi.fn(async (_fileName: string, _bytes: Uint8Array, _mimeType?: string) => true),
  answerClose: vi.fn((_close: boolean) => {}),
  tellWindowTheme: vi.fn((_dark: boolean) => {}),
};

/** What the stand-in `useBiometricStatus` answers: unavailable after each reset. */
export const biometrics: { status: BiometricStatus | null } = { status: UNAVAILABLE_BIOMETRICS };

/** The stand-in store's state, the host's services and the biometric status made afresh (new spies, the blank fields, then the overrides); returns the state. */
export function resetAppStore(...overrides: StandInOverrides[]): StandInState {
  for (const service of Object.values(hostServices)) service.mockReset();
  biometrics.status = UNAVAILABLE_BIOMETRICS;
  return resetStandIn(appStore, ...overrides);
}

type Module = typeof AppStateModule;

/** The app_state module with the stand-in store and services; `overrides` replace any export (a hook's answer, say). */
export function standInAppState(overrides: Partial<Module> = {}): Module {
  return {
    appStore: Object.assign(appStore as unknown as StoreApi<AppState>, {
      autoUnlockAtStart: async () => {},
      whenPersisted: async () => {},
      cachedSync: async () => undefined,
    }),
    autoUnlockAtStart: async () => {},
    activeServerUrl: () => appStore.getState().account?.serverUrl || getServerUrl(),
    useBiometricStatus: () => biometrics.status,
    // The store's own rule over the stand-in's sync.
    syncedAfterChange: () => syncedAfterChange(appStore.getState),
    ...hostServices,
    MAX_ACCOUNTS,
    TIMEOUT_NEVER,
    elapsedSince,
    DEFAULT_COLLECTION_NAME,
    ...overrides,
  };
}
