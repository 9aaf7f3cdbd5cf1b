import { type FocusEvent, type KeyboardEvent, type RefObject, useLayoutEffect, useRef, useState } from "react";
import { focusByKey } from "./focusByKey";
import { useFocusKeptOnRemoval } from "./useFocusKeptOnRemoval";

// A list the keyboard walks as desktop lists are walked (GNOME's, KeePassXC's):
// the whole list is one Tab stop, the arrow keys, Home, End, Page Up and Page
// Down move between its rows, Right and Left between the buttons of one row.
// The list is an element of role "grid" made of elements of role "row"; the
// first stop of each row carries `data-stop-key` (its key), its other stops
// are the buttons in it, all out of the Tab order but the current row's first.

const DEFAULT_PAGE = 10;

/** The row a key moves to from row `at` of `count`; null for a key that moves no row. */
export function rowAfterKey(key: string, at: number, count: number, page: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowDown":
      return Math.min(at + 1, count - 1);
    case "ArrowUp":
      return Math.max(at - 1, 0);
    case "Home":
      return 0;
    case "End":
      return count - 1;
    case "PageDown":
      return Math.min(at + page, count - 1);
    case "PageUp":
      return Math.max(at - page, 0);
    default:
      return null;
  }
}

/** The stop of a row that Right or Left moves to from stop `at` of `count`; null for any other key. */
export function stopAfterKey(key: string, at: number, count: number): number | null {
  if (at < 0) return null;
  if (key === "ArrowRight") return Math.min(at + 1, count - 1);
  if (key === "ArrowLeft") return Math.max(at - 1, 0);
  return null;
}

const ROW_STOPS = "[data-stop-key], button:not([disabled])";

function rowStop(grid: HTMLElement | null, key: string): HTMLElement | null {
  if (!grid) return null;
  for (const element of grid.querySelectorAll<HTMLElement>("[data-stop-key]")) if (element.dataset.stopKey === key) return element;
  return null;
}

// A button the stylesheet hides (a row's quick copy until the row is pointed at) takes no stop.
function shown(element: HTMLElement): boolean {
  return element.checkVisibility?.() ?? true;
}

export interface RovingGrid {
  /** For the grid element. */
  ref: RefObject<HTMLDivElement | null>;
  onKeyDown(event: KeyboardEvent<HTMLElement>): void;
  onFocus(event: FocusEvent<HTMLElement>): void;
  /** The key of the row that holds the list's Tab stop (null while the list is empty), and its place. */
  current: string | null;
  currentIndex: number;
}

/**
 * The keyboard of a grid whose rows are `keys`, in order. The Tab stop is on
 * the row last moved to or focused, else on `preferred` (the open item, the
 * chosen filter), else on the first row. A windowed list must keep the
 * current row drawn, so the focus always has a row to stand on.
 */
export function useRovingGrid(keys: readonly string[], preferred: string | null, pageSize?: () => number | undefined): RovingGrid {
  const ref = useRef<HTMLDivElement>(null);
  const [chosen, setChosen] = useState<string | null>(null);
  const pendingFocus = useRef<string | null>(null);
  const listed = (key: string | null): key is string => key !== null && keys.includes(key);
  const current = listed(chosen) ? chosen : listed(preferred) ? preferred : (keys[0] ?? null);
  const currentIndex = current === null ? -1 : keys.indexOf(current);

  // A row moved to beyond the drawn ones is drawn by the render this move causes.
  useLayoutEffect(() => {
    const key = pendingFocus.current;
    if (key === null) return;
    pendingFocus.current = null;
    const stop = rowStop(ref.current, key);
    if (stop) focusByKey(stop);
  });

  const moveTo = (key: string) => {
    const stop = rowStop(ref.current, key);
    if (stop) focusByKey(stop);
    pendingFocus.current = stop ? null : key;
    setChosen(key);
  };
  // The row the focus was in went (deleted from its menu): the keyboard stays in the list.
  useFocusKeptOnRemoval(keys, () => chosen, moveTo);

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    const grid = ref.current;
    const target = event.target as HTMLElement;
    // Keys from a menu opened in a row arrive here through the portal; they are the menu's.
    if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey || !grid?.contains(target)) return;
    const row = target.closest<HTMLElement>('[role="row"]');
    if (!row || !grid.contains(row)) return;
    const stops = [...row.querySelectorAll<HTMLElement>(ROW_STOPS)].filter(shown);
    const cell = stopAfterKey(event.key, stops.indexOf(target), stops.length);
    if (cell !== null) {
      event.preventDefault();
      focusByKey(stops[cell]);
      return;
    }
    const own = row.querySelector<HTMLElement>("[data-stop-key]")?.dataset.stopKey;
    const at = own === undefined ? -1 : keys.indexOf(own);
    if (at < 0) return;
    const next = rowAfterKey(event.key, at, keys.length, pageSize?.() ?? DEFAULT_PAGE);
    if (next === null) return;
    event.preventDefault();
    moveTo(keys[next]);
  };

  // A click or a Tab into a row makes it the current one.
  const onFocus = (event: FocusEvent<HTMLElement>) => {
    const key = (event.target as HTMLElement).closest('[role="row"]')?.querySelector<HTMLElement>("[data-stop-key]")?.dataset.stopKey;
    if (key !== undefined && ref.current?.contains(event.target as Node) && key !== chosen) setChosen(key);
  };

  return { ref, onKeyDown, onFocus, current, currentIndex };
}
