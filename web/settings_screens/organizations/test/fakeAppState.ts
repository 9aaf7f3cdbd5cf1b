// A stand-in for the store: the fields the organisation screens read, the
// toast and the sync as spies, and the store's own organisation actions and
// public key over them (the endpoints are the tests' to mock).
import { vi } from "vitest";
import { createStore } from "zustand/vanilla";
import { createAccountSecuritySlice } from "../../../app_state/accountSecuritySlice";
import { createOrganizationsSlice } from "../../../app_state/organizationsSlice";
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
    lastSync?: string;
  };
  ring: { userKey: SymmetricKey; orgKeys: Map<string, SymmetricKey> } | null;
  vault: DecryptedVault;
  syncing: boolean;
  toast: ReturnType<typeof vi.fn>;
  sync: ReturnType<typeof vi.fn>;
  syncAfterChange: ReturnType<typeof vi.fn>;
  [action: string]: unknown;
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
    syncAfterChange: vi.fn(async () => {}),
    ...actions,
  };
}

// Built before the store, over the store they will find.
const ctx = { get: () => appStore.getState() as never };
const actions = { ...createOrganizationsSlice(ctx), ownPublicKey: createAccountSecuritySlice(ctx).ownPublicKey };

export const appStore = createStore<FakeState>(() => initialState());
export const openExternalUrl = vi.fn(async () => {});
export { DEFAULT_COLLECTION_NAME } from "../../../app_state/createOrganization";
export { NOT_ACCEPTED_MESSAGE } from "../../../app_state/organizationsSlice";

export function resetFakeStore(patch: Partial<FakeState> = {}): FakeState {
  appStore.setState({ ...initialState(), ...patch }, true);
  openExternalUrl.mockClear();
  return appStore.getState();
}
