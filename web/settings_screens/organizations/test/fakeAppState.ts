// A stand-in for the store: the fields the organisation screens read and the
// two actions they call, as spies.
import { vi } from "vitest";
import { createStore } from "zustand/vanilla";
import { emptyVault, type DecryptedVault, type SymmetricKey } from "../../../vault_crypto";

export interface FakeState {
  status: string;
  account: {
    userId: string;
    email: string;
    serverUrl: string;
    kdf: { kdf: number; kdfIterations: number };
    encPrivateKey: string | null;
    sync?: unknown;
  };
  ring: { userKey: SymmetricKey; orgKeys: Map<string, SymmetricKey> } | null;
  vault: DecryptedVault;
  syncing: boolean;
  toast: ReturnType<typeof vi.fn>;
  sync: ReturnType<typeof vi.fn>;
}

function initialState(): FakeState {
  return {
    status: "unlocked",
    account: {
      userId: "me",
      email: "me@example.test",
      serverUrl: "https://vault.example.test",
      kdf: { kdf: 0, kdfIterations: 100_000 },
      encPrivateKey: null,
    },
    ring: null,
    vault: emptyVault(),
    syncing: false,
    toast: vi.fn(),
    sync: vi.fn(async () => {}),
  };
}

export const appStore = createStore<FakeState>(() => initialState());
export const openExternalUrl = vi.fn(async () => {});

export function resetFakeStore(patch: Partial<FakeState> = {}): FakeState {
  appStore.setState({ ...initialState(), ...patch }, true);
  openExternalUrl.mockClear();
  return appStore.getState();
}
