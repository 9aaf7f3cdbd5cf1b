import { activeServerUrl, openExternalUrl } from "../app_state";
import { errorMessage, useAppState } from "../ui_foundation";

/** Opens outside pages in the system browser; a refusal is shown, never thrown. */
export function useOutsideLinks() {
  const toast = useAppState((state) => state.toast);
  const openOutside = (url: string): void => {
    void openExternalUrl(url).catch((error: unknown) => toast(errorMessage(error), "error"));
  };
  /** A page of the account's web vault (the server's own address, then the path). */
  const openInWebVault = (path = ""): void => openOutside(activeServerUrl() + path);
  return { openOutside, openInWebVault };
}
