import { activeServerUrl, appStore, openExternalUrl } from "../app_state";
import { errorMessage } from "../ui_foundation/errorMessage";

/** Opens an outside page in the system browser; a refusal is shown, never thrown. */
export function openOutside(url: string): void {
  void openExternalUrl(url).catch((error: unknown) => appStore.getState().toast(errorMessage(error, String(error)), "error"));
}

/** A page of the account's web vault (the server's own address, then the path). */
export function openInWebVault(path = ""): void {
  openOutside(activeServerUrl() + path);
}
