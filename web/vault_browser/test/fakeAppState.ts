// A stand-in for the store and the platform services, so the screens are
// tested without a server or a host: every action is a spy resolving at once.
import { vi } from "vitest";
import { createStore } from "zustand/vanilla";
import { createAccountSecuritySlice } from "../../app_state/accountSecuritySlice";
import { emptyVault, type DecryptedVault } from "../../vault_crypto";

export function fakeActions() {
  return {
    toast: vi.fn(),
    copy: vi.fn(async () => {}),
    sync: vi.fn(async () => {}),
    toggleFavorite: vi.fn(async () => {}),
    deleteCipher: vi.fn(async () => {}),
    restoreCipher: vi.fn(async () => {}),
    addAttachment: vi.fn(async () => {}),
    downloadAttachment: vi.fn(async () => ({ name: "file.txt", data: new Uint8Array([1]) })),
    deleteAttachment: vi.fn(async () => {}),
    updateCollections: vi.fn(async () => {}),
    moveToOrganization: vi.fn(async () => {}),
    saveFolder: vi.fn(async () => "folder-id"),
    deleteFolder: vi.fn(async () => {}),
    // The store's own lookup, over the endpoint the tests mock.
    breachedPasswordCount: createAccountSecuritySlice({ get: (): never => appStore.getState() as never }).breachedPasswordCount,
  };
}

export interface FakeState extends ReturnType<typeof fakeActions> {
  status: string;
  vault: DecryptedVault;
  vaultLoaded: boolean;
  syncing: boolean;
  syncFailure: string | null;
  settings: { showTotpOnList: boolean; showIcons: boolean };
  account: null;
}

export function initialState(): FakeState {
  return {
    status: "unlocked",
    vault: emptyVault(),
    vaultLoaded: true,
    syncing: false,
    syncFailure: null,
    settings: { showTotpOnList: true, showIcons: false },
    account: null,
    ...fakeActions(),
  };
}

export const appStore = createStore<FakeState>(() => initialState());
export const openExternalUrl = vi.fn(async () => {});
export const pickFile = vi.fn(async (): Promise<File | null> => null);
export const saveFileAs = vi.fn(async () => true);

/** A fresh store for each test, with the vault given. */
export function resetFakeStore(vault: DecryptedVault = emptyVault(), patch: Partial<FakeState> = {}): FakeState {
  appStore.setState({ ...initialState(), vault, ...patch }, true);
  openExternalUrl.mockClear();
  pickFile.mockReset().mockResolvedValue(null);
  saveFileAs.mockReset().mockResolvedValue(true);
  return appStore.getState();
}
