import { getServerUrl } from "../server_api";
import { createAppStore } from "./createAppStore";
import { waitForPageTurn } from "./pageHandover";
import { syncedAfterChange as syncedAfterChangeOf } from "./syncAfterChange";

// A page started ahead as a spare reads nothing stored before it is shown.
await waitForPageTurn();

/** The front-end's one store, created when the script starts (a spare page's once it is shown). */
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

/** The sync after a change, under the store's one rule for its failure (told once); whether it brought the server's state. */
export function syncedAfterChange(): Promise<boolean> {
  return syncedAfterChangeOf(appStore.getState);
}
