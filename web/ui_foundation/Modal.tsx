import { useId, useLayoutEffect, useRef, type FormEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { initialFocusTarget, wrapTabStop } from "./dialogFocus";
import { useEscapeLayer } from "./escapeLayers";
import { focusByKey } from "./focusByKey";
import { IconButton } from "./IconButton";
import { CloseIcon } from "./icons";
import { joinClasses } from "./joinClasses";

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  wide?: boolean;
  /** The dialog's primary action: body and footer become one form, so Enter in a field runs it (its button is type "submit"). */
  onSubmit?: () => void;
}

// Each open dialog's opener, so a dialog opened from one that then closed can
// hand the focus back to where the first one came from.
const openers = new WeakMap<Element, Element | null>();

// The modal never closes itself: it asks its caller through onClose. While it
// is the topmost layer it holds the keyboard: the focus moves in when it opens,
// Tab goes round inside it, and the focus goes back to its opener when it closes.
export function Modal({ open, onClose, title, children, footer, wide, onSubmit }: ModalProps) {
  const titleId = useId();
  const isTopLayer = useEscapeLayer(open, onClose);
  const panel = useRef<HTMLDivElement>(null);
  // Read while rendering: a field's autoFocus moves the focus before any effect of the dialog runs.
  const opener = useRef<{ from: Element | null; before: Element | null } | null>(null);
  if (!open) opener.current = null;
  else if (opener.current === null) {
    const from = document.activeElement;
    const host = from?.closest('[role="dialog"]');
    opener.current = { from, before: host ? (openers.get(host) ?? null) : null };
  }

  useLayoutEffect(() => {
    const dialog = panel.current;
    if (!open || !dialog) return;
    const { from, before } = opener.current ?? { from: null, before: null };
    openers.set(dialog, from);
    // With its ring: the answer Enter gives must show, whichever way the dialog was opened.
    if (!dialog.contains(document.activeElement)) focusByKey(initialFocusTarget(dialog));

    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Tab" || event.defaultPrevented || !isTopLayer()) return;
      const target = wrapTabStop(dialog, document.activeElement, event.shiftKey);
      if (!target) return;
      event.preventDefault();
      target.focus();
    };
    // Focus sent behind the dialog (a click on the page's edge, a script) comes back in.
    const onFocusIn = (event: FocusEvent) => {
      if (isTopLayer() && event.target instanceof Node && !dialog.contains(event.target)) initialFocusTarget(dialog).focus();
    };
    document.addEventListener("keydown", onKeyDown);
    document.addEventListener("focusin", onFocusIn);
    return () => {
      document.removeEventListener("keydown", onKeyDown);
      document.removeEventListener("focusin", onFocusIn);
      // Only a focus the dialog held (or lost with its removal) goes back; one moved on elsewhere stays.
      const now = document.activeElement;
      const held = now === null || now === document.body || dialog.contains(now);
      const back = from?.isConnected ? from : before?.isConnected ? before : null;
      if (held && back instanceof HTMLElement) back.focus({ preventScroll: true });
    };
  }, [open, isTopLayer]);

  if (!open) return null;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    // React carries events up through the portal: a dialog opened from inside a form must not submit that form too.
    event.stopPropagation();
    onSubmit?.();
  };
  const body = (
    <>
      <div className="scroll-area flex flex-col gap-4 px-5 pb-4">{children}</div>
      {footer && <div className="flex items-center justify-end gap-2 border-t border-line/60 px-5 py-4">{footer}</div>}
    </>
  );
  return createPortal(
    <div className="fixed inset-0 z-50 flex animate-fade items-end justify-center md:items-center md:p-4">
      <div className="absolute inset-0 bg-black/45" onClick={onClose} data-testid="modal-backdrop" />
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        className={joinClasses(
          "relative flex max-h-[90vh] w-full animate-sheet flex-col rounded-t-2xl bg-bg pb-safe shadow-lg outline-none md:rounded-2xl",
          wide ? "md:max-w-xl" : "md:max-w-md",
        )}
      >
        <div className="flex items-center justify-between gap-2 px-5 pt-4 pb-2">
          <h2 id={titleId} className="font-display text-lg font-bold">
            {title}
          </h2>
          <IconButton label="Close" onClick={onClose}>
            <CloseIcon className="size-5" />
          </IconButton>
        </div>
        {onSubmit ? (
          <form onSubmit={submit} className="flex min-h-0 flex-col">
            {body}
          </form>
        ) : (
          body
        )}
      </div>
    </div>,
    document.body,
  );
}
