import { useEffect } from "react";
import { requestLock, useAppState } from "../ui_foundation";

// Each shortcut answers whether it acted; only then is the web view's own
// handling of the key suppressed.
type Shortcut = (event: KeyboardEvent) => boolean;

function findSearchField(): HTMLInputElement | null {
  return document.querySelector<HTMLInputElement>('input[placeholder^="Search"]');
}

// The app's router once it is made: a form with unsaved changes can hold its
// navigations, which a bare change of the hash would get past.
let navigateInApp: ((path: string) => void) | null = null;

export function setShortcutNavigation(navigate: ((path: string) => void) | null): void {
  navigateInApp = navigate;
}

function go(path: string): void {
  if (navigateInApp) navigateInApp(path);
  else window.location.hash = `#${path}`;
}

const SHORTCUTS: Record<string, Shortcut> = {
  l: () => {
    requestLock();
    return true;
  },
  f: () => {
    const field = findSearchField();
    if (!field) return false;
    field.focus();
    field.select();
    return true;
  },
  n: (event) => {
    if (event.shiftKey) return false;
    go("/vault/new?type=1");
    return true;
  },
  g: () => {
    go("/generator");
    return true;
  },
};

export function handleShortcut(event: KeyboardEvent): void {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
  const shortcut = SHORTCUTS[(event.key ?? "").toLowerCase()];
  if (shortcut?.(event)) event.preventDefault();
}

// Only an unlocked vault has shortcuts; the login and lock screens have none.
export function useKeyboardShortcuts(): void {
  const status = useAppState((state) => state.status);
  useEffect(() => {
    if (status !== "unlocked") return;
    window.addEventListener("keydown", handleShortcut);
    return () => window.removeEventListener("keydown", handleShortcut);
  }, [status]);
}
