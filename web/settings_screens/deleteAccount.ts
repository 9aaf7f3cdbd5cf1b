import type { AppState } from "../app_state";
import { confirmDialog, errorMessage, requestMasterPassword } from "../ui_foundation";

/**
 * Deletes the account on the server after a confirmation and the master
 * password; either refusal sends nothing. True when the account is gone (the
 * caller then leaves for the login screen).
 */
export async function deleteAccount(store: Pick<AppState, "deleteAccount" | "toast">): Promise<boolean> {
  const confirmed = await confirmDialog({
    title: "Delete account",
    body: "Deleting your account is permanent. It cannot be undone. All your vault data will be lost.",
    confirmLabel: "Continue",
    danger: true,
  });
  if (!confirmed) return false;
  const password = await requestMasterPassword("Delete account", "Enter your master password to confirm account deletion.");
  if (password === null) return false;
  try {
    return await store.deleteAccount(password);
  } catch (error) {
    store.toast(errorMessage(error), "error");
    return false;
  }
}
