import { useLayoutEffect, useRef } from "react";
import { focusIsLost } from "./useTakeLostFocus";

/** The row that takes the place of `gone`, which has left the list: the next one still listed, else the one before it. */
export function keyInPlaceOf(before: readonly string[], after: readonly string[], gone: string): string | null {
  const listed = new Set(after);
  const at = before.indexOf(gone);
  for (let i = at + 1; i < before.length; i++) if (listed.has(before[i])) return before[i];
  for (let i = at - 1; i >= 0; i--) if (listed.has(before[i])) return before[i];
  return after[0] ?? null;
}

/**
 * For a list whose rows can go from under the focus (a row deleted from its
 * own menu): when the row the focus was last in has left the list and the
 * focus fell to the page with it, `focusRow` is given the row in its place,
 * so the next key still lands in the list. `lastFocused` is read after the
 * drawing that took the row away.
 */
export function useFocusKeptOnRemoval(keys: readonly string[], lastFocused: () => string | null, focusRow: (key: string) => void): void {
  const before = useRef(keys);
  // After every drawing: the keys are compared with the last drawing's.
  useLayoutEffect(() => {
    const previous = before.current;
    before.current = keys;
    const gone = lastFocused();
    if (previous === keys || gone === null || keys.includes(gone) || !previous.includes(gone) || !focusIsLost()) return;
    const next = keyInPlaceOf(previous, keys, gone);
    if (next !== null) focusRow(next);
  });
}
