// What the item form's and the generator's tests set on the stand-in store:
// an unlocked account, the saved item replacing its stored copy as the store
// does, and the store's own breached-password lookup over the endpoint the
// tests mock.
import type { AppState } from "../../app_state";
import { createAccountSecuritySlice } from "../../app_state/accountSecuritySlice";
import { fakeAccount, resetAppStore, type StandInState } from "../../app_state/test/standInStore";

export function resetItemStore(patch: Partial<AppState> = {}): StandInState {
  return resetAppStore(
    { status: "unlocked", account: fakeAccount("me", { email: "me@example.com" }) },
    (store) => ({
      saveCipher: async (cipher) => {
        const saved = { ...cipher, id: cipher.id || "saved-id", revisionDate: "2026-03-01T00:00:00Z" };
        const { vault } = store.getState();
        store.setState({ vault: { ...vault, ciphers: [...vault.ciphers.filter((c) => c.id !== saved.id), saved] } });
        return saved;
      },
      breachedPasswordCount: createAccountSecuritySlice({ get: store.getState }).breachedPasswordCount,
    }),
    patch,
  );
}
