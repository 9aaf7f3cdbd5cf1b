import { getServerUrl } from "../server_api";
import { createAppStore } from "./createAppStore";

/** The front-end's one store, created when the script starts. */
export const appStore = createAppStore();

/** Awaited once by the application root before any route shows; never fails. */
export function autoUnlockAtStart(): Promise<void> {
  return appStore.autoUnlockAtStart();
}

/** The server address of Send links and display: the active account's, else the client's. */
export function activeServerUrl(): string {
  const url = appStore.getState().account?.serverUrl;
  return url ? url : getServerUrl();
}
