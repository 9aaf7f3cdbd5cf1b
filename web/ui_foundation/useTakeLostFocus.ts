import { type RefObject, useEffect } from "react";

/** Marks a region that holds a lost focus only until a screen inside it takes it for its own first field. */
export const FOCUS_FALLBACK = { "data-focus-fallback": "" };

/** True when no control holds the keyboard: the page body has it, as after the focused control went away. */
export function focusIsLost(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || !active.isConnected || active.hasAttribute("data-focus-fallback");
}

/**
 * When a screen appears because the focused control went away (a submitted
 * form, a lock screen that unlocked), the focus falls to the page body and the
 * next keystroke goes nowhere. The screen's first place for the keyboard takes
 * it then; a focus the user put elsewhere is left alone.
 */
export function useTakeLostFocus(target: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    if (focusIsLost()) target.current?.focus();
  }, [target]);
}
