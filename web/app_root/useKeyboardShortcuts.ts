import { useEffect } from "react";
import { appStore } from "../app_state";
import { useAppState } from "../ui_foundation/useAppState";

// Each shortcut answers whether it acted; only then is the web view's own
// handling of the key suppressed.
type Shortcut = (event: KeyboardEvent) => boolean;

function findSearchField(): HTMLInputElement | null {
  return document.querySelector<HTMLInputElement>('input[placeholder^="Search"]');
}

export const SHORTCUTS: Record<string, Shortcut> = {
  l: () => {
    appStore.getState().lock();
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
    window.location.hash = "#/vault/new?type=1";
    return true;
  },
  g: () => {
    window.location.hash = "#/generator";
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
