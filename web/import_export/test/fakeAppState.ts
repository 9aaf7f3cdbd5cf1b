// A stand-in for the store and the file picker of the two screens: the
// import and export actions are the store's, so here they are stand-ins too.
import { vi } from "vitest";
import { createStore } from "zustand/vanilla";
import type { AppState } from "../../app_state";
import { type DecryptedVault, emptyVault } from "../../vault_crypto";

export interface FakeState {
  vault: DecryptedVault;
  toast: ReturnType<typeof vi.fn>;
  importItems: ReturnType<typeof vi.fn<AppState["importItems"]>>;
  exportVault: ReturnType<typeof vi.fn<AppState["exportVault"]>>;
}

const blankState = (): FakeState => ({
  vault: emptyVault(),
  toast: vi.fn(),
  importItems: vi.fn(async () => null),
  exportVault: vi.fn(async () => null),
});

export const appStore = createStore<FakeState>(() => blankState());

export const pickFile = vi.fn(async (): Promise<File | null> => null);

export function resetFakeStore(patch: Partial<FakeState> = {}): FakeState {
  appStore.setState({ ...blankState(), ...patch }, true);
  pickFile.mockReset().mockResolvedValue(null);
  return appStore.getState();
}
