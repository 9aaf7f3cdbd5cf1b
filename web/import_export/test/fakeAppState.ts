// A stand-in for the store and the file services of the two screens.
import { vi } from "vitest";
import { createStore } from "zustand/vanilla";
import { apiImportCiphers } from "../../server_api";
import { type DecryptedVault, emptyVault, type SymmetricKey } from "../../vault_crypto";

export interface FakeState {
  vault: DecryptedVault;
  account: { sync?: { ciphers: unknown[]; folders: unknown[] } } | null;
  ring: { userKey: SymmetricKey; orgKeys: Map<string, SymmetricKey> } | null;
  syncing: boolean;
  toast: ReturnType<typeof vi.fn>;
  sync: ReturnType<typeof vi.fn>;
  saveFolder: ReturnType<typeof vi.fn>;
  importCiphers: ReturnType<typeof vi.fn>;
}

const blankState = (): FakeState => ({
  vault: emptyVault(),
  account: null,
  ring: null,
  syncing: false,
  toast: vi.fn(),
  sync: vi.fn(async () => {}),
  saveFolder: vi.fn(async (_id: string | null, name: string) => `folder ${name}`),
  // The import's requests go to the endpoint itself, which a test may stand in for.
  importCiphers: vi.fn((body: Parameters<typeof apiImportCiphers>[0]) => apiImportCiphers(body)),
});

export const appStore = Object.assign(
  createStore<FakeState>(() => blankState()),
  // The whole cached copy as the real store reads it back; here the one the test set.
  { cachedSync: async () => appStore.getState().account?.sync },
);

export const pickFile = vi.fn(async (): Promise<File | null> => null);
export const saveFileThroughHost = vi.fn(async () => true);

export function resetFakeStore(patch: Partial<FakeState>): FakeState {
  appStore.setState({ ...blankState(), ...patch }, true);
  pickFile.mockReset().mockResolvedValue(null);
  saveFileThroughHost.mockReset().mockResolvedValue(true);
  return appStore.getState();
}
