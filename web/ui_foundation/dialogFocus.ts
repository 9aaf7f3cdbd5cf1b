// Where the keyboard goes inside an open dialog. Pure DOM queries, so the
// rules are tested apart from React.

const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type=hidden])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]:not([tabindex='-1'])",
].join(",");

const NOT_A_FIELD = new Set(["button", "submit", "reset", "checkbox", "radio", "range", "color", "file", "image", "hidden"]);

// A control hidden by the stylesheet takes no focus: Tab must not count on it.
function shown(element: HTMLElement): boolean {
  return !element.closest("[hidden],[inert]") && element.getAttribute("aria-hidden") !== "true" && (element.checkVisibility?.() ?? true);
}

/** The elements Tab visits inside the dialog, in document order. */
function focusableIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(shown);
}

function isTypingField(element: HTMLElement): boolean {
  if (element instanceof HTMLTextAreaElement) return !element.readOnly;
  if (element instanceof HTMLSelectElement) return true;
  if (element instanceof HTMLInputElement) return !element.readOnly && !NOT_A_FIELD.has(element.type);
  return false;
}

/**
 * The element an opening dialog focuses: one it marks with data-autofocus,
 * else its first field to type in, else its primary (submit) button, else the
 * dialog itself, so the keyboard never stays on the page behind it.
 */
export function initialFocusTarget(dialog: HTMLElement): HTMLElement {
  const candidates = focusableIn(dialog);
  return (
    candidates.find((element) => element.hasAttribute("data-autofocus")) ??
    candidates.find(isTypingField) ??
    candidates.find((element) => element instanceof HTMLButtonElement && element.type === "submit") ??
    dialog
  );
}

/**
 * Where Tab (or Shift+Tab) from the focused element must be sent so that it
 * goes round inside the dialog; null where the browser's own step stays inside.
 */
export function wrapTabStop(dialog: HTMLElement, from: Element | null, backwards: boolean): HTMLElement | null {
  const stops = focusableIn(dialog);
  if (stops.length === 0) return dialog;
  const first = stops[0];
  const last = stops[stops.length - 1];
  if (!(from instanceof HTMLElement) || !stops.includes(from)) return backwards ? last : first;
  if (backwards && from === first) return last;
  if (!backwards && from === last) return first;
  return null;
}

/** The first element of `root` that Tab reaches (an element out of the Tab order, tabindex -1, is passed over). */
export function firstTabStopIn(root: HTMLElement): HTMLElement | null {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].find((element) => element.tabIndex >= 0 && shown(element)) ?? null;
}
