// A stand-in for the store in the item form's and the generator's component
// tests: the fields they read, the settings and history actions as the store
// keeps them, and every server action as a spy.
import { vi } from "vitest";
import { createStore } from "zustand/vanilla";
import { createAccountSecuritySlice } from "../../app_state/accountSecuritySlice";
import { DEFAULT_SETTINGS, type Settings } from "../../app_state/settings";
import type { GeneratorHistoryEntry } from "../../app_state/types";
import { type DecryptedCipher, type DecryptedVault, emptyVault } from "../../vault_crypto";

function initialState() {
  return {
    status: "unlocked",
    vault: emptyVault() as DecryptedVault,
    settings: structuredClone(DEFAULT_SETTINGS) as Settings,
    account: { email: "me@example.com" } as { email: string } | null,
    generatorHistory: [] as GeneratorHistoryEntry[],
    toast: vi.fn(),
    copy: vi.fn(async () => {}),
    // As the store does: the saved item replaces its stored copy.
    saveCipher: vi.fn(async (cipher: DecryptedCipher) => {
      const saved = { ...cipher, id: cipher.id || "saved-id", revisionDate: "2026-03-01T00:00:00Z" };
      const { vault } = appStore.getState();
      appStore.setState({ vault: { ...vault, ciphers: [...vault.ciphers.filter((c) => c.id !== saved.id), saved] } });
      return saved;
    }),
    updateCollections: vi.fn(async () => {}),
    sync: vi.fn(async () => {}),
    syncAfterChange: vi.fn(async () => {}),
    deleteCipher: vi.fn(async () => {}),
    updateSettings: vi.fn((patch: Partial<Settings>) => appStore.setState({ settings: { ...appStore.getState().settings, ...patch } })),
    addGeneratorHistory: vi.fn((value: string) =>
      appStore.setState({
        generatorHistory: [
          { value, date: "2026-03-01T00:00:00.000Z" },
          ...appStore.getState().generatorHistory.filter((e) => e.value !== value),
        ],
      }),
    ),
    clearGeneratorHistory: vi.fn(() => appStore.setState({ generatorHistory: [] })),
    // The store's own lookup, over the endpoint the tests mock.
    breachedPasswordCount: createAccountSecuritySlice({ get: (): never => appStore.getState() as never }).breachedPasswordCount,
  };
}

export type FakeState = ReturnType<typeof initialState>;
export const appStore = createStore<FakeState>(() => initialState());
export const openExternalUrl = vi.fn(async () => {});

export function resetFakeStore(patch: Partial<FakeState> = {}): FakeState {
  appStore.setState({ ...initialState(), ...patch }, true);
  return appStore.getState();
}
