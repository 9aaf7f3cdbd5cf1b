import { useEffect } from "react";
import { appStore } from "../app_state";
import { useAppState } from "../ui_foundation";

const BACKGROUND_SYNC_MS = 300_000;
const MIN_SYNC_GAP_MS = 60_000;

// Keeps an unlocked vault fresh: every five minutes and when the window comes
// back, at most once a minute. Failures stay silent; the next attempt retries.
export function useBackgroundSync(): void {
  const status = useAppState((state) => state.status);

  useEffect(() => {
    if (status !== "unlocked") return;
    // The unlock has just started a silent sync of its own.
    let last = Date.now();
    const attempt = () => {
      if (Date.now() - last < MIN_SYNC_GAP_MS) return;
      last = Date.now();
      try {
        appStore
          .getState()
          .sync({ silent: true })
          .catch(() => {});
      } catch {
        // a failing attempt waits for the next one
      }
    };
    const onWake = () => {
      if (document.visibilityState === "visible") attempt();
    };
    const timer = setInterval(attempt, BACKGROUND_SYNC_MS);
    document.addEventListener("visibilitychange", onWake);
    window.addEventListener("focus", onWake);
    return () => {
      clearInterval(timer);
      document.removeEventListener("visibilitychange", onWake);
      window.removeEventListener("focus", onWake);
    };
  }, [status]);
}
