import { appStore } from "../../app_state";
import { errorMessage } from "../../ui_foundation/errorMessage";

/** A sync after a change the server made: its failure is reported on its own, the change stands. */
export function reportSyncFailure(error: unknown): void {
  appStore.getState().toast(errorMessage(error, "Sync failed"), "error");
}
