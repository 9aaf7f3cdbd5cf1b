import { type RefObject, useEffect, useRef } from "react";

/**
 * For a list the user extends with a button ("Add website", "Add field"): call
 * `added()` from the button and give `newest` to the field of the last entry,
 * which takes the focus once it is drawn.
 */
export function useFocusAdded<T extends HTMLElement>(count: number): { newest: RefObject<T | null>; added: () => void } {
  const newest = useRef<T>(null);
  // The count when the button was pressed. An effect of an earlier drawing can
  // still be waiting when the press comes; only a longer list takes the focus.
  const pressedAt = useRef<number | null>(null);
  useEffect(() => {
    if (pressedAt.current === null || count <= pressedAt.current) return;
    pressedAt.current = null;
    newest.current?.focus();
  }, [count]);
  return {
    newest,
    added: () => {
      pressedAt.current = count;
    },
  };
}
