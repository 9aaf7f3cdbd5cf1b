// A stand-in for the store and the platform services of the Send screens:
// every action is a spy resolving at once.
import { vi } from "vitest";
import { createStore } from "zustand/vanilla";
import { type DecryptedSend, emptyVault, type DecryptedVault } from "../../vault_crypto";

export const SERVER = "https://vault.example";

function actions() {
  return {
    toast: vi.fn(),
    copy: vi.fn(async () => {}),
    tryCopy: vi.fn(async () => true),
    saveSend: vi.fn(async (draft: { id?: string }): Promise<DecryptedSend> => sendOf({ id: draft.id ?? "created" })),
    deleteSend: vi.fn(async () => {}),
    removeSendPassword: vi.fn(async () => {}),
  };
}

export type FakeState = ReturnType<typeof actions> & { status: string; vault: DecryptedVault };

export const appStore = createStore<FakeState>(() => ({ status: "unlocked", vault: emptyVault(), ...actions() }));
export const activeServerUrl = () => SERVER;
export const pickFile = vi.fn(async (): Promise<File | null> => null);

export function sendOf(patch: Partial<DecryptedSend> = {}): DecryptedSend {
  return {
    id: "s1",
    accessId: "acc",
    type: 0,
    name: "Note",
    notes: "",
    keyMaterial: Buffer.alloc(16, 7).toString("base64"),
    text: { text: "hello", hidden: false },
    file: null,
    maxAccessCount: null,
    accessCount: 0,
    hasPassword: false,
    disabled: false,
    hideEmail: false,
    revisionDate: "2026-03-01T00:00:00.000000Z",
    expirationDate: null,
    deletionDate: "2099-03-01T00:00:00.000000Z",
    ...patch,
  };
}

/** A fresh store holding these Sends. */
export function resetFakeStore(sends: DecryptedSend[] = []): FakeState {
  appStore.setState({ status: "unlocked", vault: { ...emptyVault(), sends }, ...actions() }, true);
  pickFile.mockReset().mockResolvedValue(null);
  return appStore.getState();
}
