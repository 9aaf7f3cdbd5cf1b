import { type RefObject, useEffect, useRef } from "react";

/**
 * For a list the user extends with a button ("Add website", "Add field"): call
 * `added()` from the button and give `newest` to the field of the last entry,
 * which takes the focus once it is drawn.
 */
export function useFocusAdded<T extends HTMLElement>(count: number): { newest: RefObject<T | null>; added: () => void } {
  const newest = useRef<T>(null);
  const pending = useRef(false);
  useEffect(() => {
    if (!pending.current) return;
    pending.current = false;
    newest.current?.focus();
  }, [count]);
  return {
    newest,
    added: () => {
      pending.current = true;
    },
  };
}
