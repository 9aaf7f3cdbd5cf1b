import { useEffect } from "react";
import { appStore, elapsedSince } from "../app_state";
import { clearRepromptCache, useAppState } from "../ui_foundation";

const INACTIVITY_CHECK_MS = 10_000;
const MINUTE_MS = 60_000;
const ACTIVITY_EVENTS = ["pointerdown", "keydown", "wheel", "touchstart"] as const;

// Locks (or logs out) after the vault time-out without activity (counted on a
// clock that a wall clock set back does not hold back, activityClock.ts); with the
// time-out "Immediately" (0) as soon as the window is hidden. "On app restart"
// and "Never" install nothing at all.
export function useInactivityTimeout(): void {
  const status = useAppState((state) => state.status);
  const minutes = useAppState((state) => state.settings.vaultTimeout);

  useEffect(() => {
    if (status !== "unlocked" || minutes < 0) return;
    let fired = false;
    const touch = () => appStore.getState().touch();
    const timeOut = () => {
      if (fired) return;
      fired = true;
      // Re-prompt answers go first, so the next protected item asks again.
      clearRepromptCache();
      appStore.getState().timeoutNow();
    };
    const check = () => {
      if (minutes > 0 && elapsedSince(appStore.getState().lastActivity) >= minutes * MINUTE_MS) timeOut();
    };
    // The state each change left. A window hidden for a moment may be shown again by the time
    // the change is told: a change that finds the state it left had a hidden spell in between.
    let seen = document.visibilityState;
    const onVisibility = () => {
      const state = document.visibilityState;
      const hidden = state === "hidden" || state === seen;
      seen = state;
      if (hidden) {
        touch();
        if (minutes === 0) timeOut();
      }
      if (state !== "hidden") check();
    };
    const options = { passive: true } as const;
    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, touch, options);
    document.addEventListener("visibilitychange", onVisibility);
    const timer = setInterval(check, INACTIVITY_CHECK_MS);
    return () => {
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, touch);
      document.removeEventListener("visibilitychange", onVisibility);
      clearInterval(timer);
    };
  }, [status, minutes]);
}
