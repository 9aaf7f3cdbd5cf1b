// What the Send screens' tests set on the stand-in store: an unlocked account
// on a server of its own, its Sends, and a save that answers with the Send.
import { fakeAccount, resetAppStore, type StandInState } from "../../app_state/test/standInStore";
import { type DecryptedSend, emptyVault } from "../../vault_crypto";

export const SERVER = "https://vault.example";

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
export function resetSendStore(sends: DecryptedSend[] = []): StandInState {
  return resetAppStore({
    status: "unlocked",
    account: fakeAccount("me", { serverUrl: SERVER }),
    vault: { ...emptyVault(), sends },
    saveSend: async (draft) => sendOf({ id: draft.id ?? "created" }),
  });
}
