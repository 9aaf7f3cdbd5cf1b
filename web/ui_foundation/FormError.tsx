import { type ReactNode, useCallback, useEffect, useRef, useState } from "react";
import { Callout } from "./Callout";
import { MessageLines } from "./MessageLines";

/** A form-level error as shown: each showing is its own, so the same text shown again is shown anew. */
export interface ShownError {
  message: string;
}

/** The form's error and the function that shows one (or clears it with null). */
export function useFormError(initial: string | null = null): [ShownError | null, (message: string | null) => void] {
  const [error, setError] = useState<ShownError | null>(() => (initial === null ? null : { message: initial }));
  const show = useCallback((message: string | null) => setError(message === null ? null : { message }), []);
  return [error, show];
}

/**
 * The error at the top of a form. A form is taller than the window and its
 * Save button far below: each error shown after the form opened is scrolled
 * into view and takes the focus, so a refused Save never seems to do nothing.
 */
export function FormError({ error, children }: { error: ShownError | null; children?: ReactNode }) {
  const box = useRef<HTMLDivElement>(null);
  // The one the form opened with stands there already; it takes nothing.
  const opening = useRef(error);
  useEffect(() => {
    if (!error || error === opening.current) return;
    box.current?.focus({ preventScroll: true });
    box.current?.scrollIntoView?.({ block: "center" });
  }, [error]);
  if (!error) return null;
  return (
    <div ref={box} tabIndex={-1} className="rounded-xl outline-none focus-visible:outline-2 focus-visible:outline-danger">
      <Callout tone="danger">
        <MessageLines text={error.message} />
        {children}
      </Callout>
    </div>
  );
}
