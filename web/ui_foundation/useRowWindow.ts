import { type RefObject, useLayoutEffect, useRef, useState } from "react";

// Long lists draw only the rows near the visible part of their scroll area:
// laying out every row of a vault with tens of thousands of items freezes the
// web view and costs gigabytes. Short lists draw every row as they are.
const WINDOWING_FROM = 500;
const DEFAULT_ROW_HEIGHT = 60;
const OVERSCAN = 20;

export interface RowRange {
  start: number;
  end: number;
}

/** The rows to draw for a scroll position; `rowsTop` is where the first row starts in the scrolled content. */
export function visibleRowRange(scrollTop: number, viewportHeight: number, rowsTop: number, rowHeight: number, count: number): RowRange {
  const first = Math.floor((scrollTop - rowsTop) / rowHeight) - OVERSCAN;
  const last = Math.ceil((scrollTop - rowsTop + viewportHeight) / rowHeight) + OVERSCAN;
  const start = Math.min(Math.max(first, 0), count);
  return { start, end: Math.min(Math.max(last, start), count) };
}

/** The distance from one row to the next: a drawn row's height, and the space after it when the next row follows. */
function rowPitch(row: HTMLElement | null, rowSelector: string): number | null {
  if (!row || row.offsetHeight <= 0) return null;
  const next = row.nextElementSibling;
  if (next instanceof HTMLElement && next.matches(rowSelector) && next.offsetTop > row.offsetTop) return next.offsetTop - row.offsetTop;
  return row.offsetHeight;
}

/**
 * The range of rows to draw inside `area` (the scroll container) for a list
 * whose rows follow `rows` (the element holding them) and match `rowSelector`
 * there. Every row when the list is short.
 */
export function useRowWindow(area: RefObject<HTMLElement | null>, rows: RefObject<HTMLElement | null>, count: number, rowSelector: string) {
  const windowed = count >= WINDOWING_FROM;
  const [state, setState] = useState<RowRange & { rowHeight: number }>({ start: 0, end: 0, rowHeight: DEFAULT_ROW_HEIGHT });
  const latestCount = useRef(count);
  const measure = useRef<() => void>(null);
  // The scroll area is an ancestor: a list mounted long (an unlock from the
  // cached vault) runs its effects before the area's ref is set, so it looks again.
  const [areaLooks, setAreaLooks] = useState(0);

  // The listeners stay while the count changes with each keystroke of a search.
  useLayoutEffect(() => {
    const scroller = area.current;
    if (!windowed) return;
    if (!scroller) {
      if (areaLooks >= 3) return;
      const retry = requestAnimationFrame(() => setAreaLooks((looks) => looks + 1));
      return () => cancelAnimationFrame(retry);
    }
    let frame = 0;
    const update = () => {
      frame = 0;
      const list = rows.current;
      if (!list) return;
      const rowsTop = list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
      // Rows share one height; measure a drawn one when there is one.
      const rowHeight = rowPitch(list.querySelector<HTMLElement>(rowSelector), rowSelector) ?? DEFAULT_ROW_HEIGHT;
      const next = visibleRowRange(
        scroller.scrollTop,
        scroller.clientHeight || window.innerHeight,
        rowsTop,
        rowHeight,
        latestCount.current,
      );
      setState((old) => (old.start === next.start && old.end === next.end && old.rowHeight === rowHeight ? old : { ...next, rowHeight }));
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(update);
    };
    measure.current = update;
    update();
    scroller.addEventListener("scroll", schedule, { passive: true });
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(schedule);
    observer?.observe(scroller);
    return () => {
      measure.current = null;
      scroller.removeEventListener("scroll", schedule);
      observer?.disconnect();
      if (frame) cancelAnimationFrame(frame);
    };
  }, [area, rows, windowed, areaLooks, rowSelector]);

  // A new count (the list shrank to a search's result, say) takes the rows
  // for the scroll position at once, before the list is painted.
  useLayoutEffect(() => {
    latestCount.current = count;
    measure.current?.();
  }, [count]);

  if (!windowed) return { start: 0, end: count, before: 0, after: 0, rowHeight: state.rowHeight, windowed };
  const end = Math.min(Math.max(state.end, state.start), count);
  const start = Math.min(state.start, end);
  return { start, end, before: start * state.rowHeight, after: (count - end) * state.rowHeight, rowHeight: state.rowHeight, windowed };
}

/** A stretch of drawn rows, or the height that stands in for rows not drawn. */
export type RowPiece = { from: number; to: number } | { gap: number };

/**
 * What a windowed list draws: the window's rows, and the row `keep` (the one
 * the keyboard stands on) wherever it is, each in its place between gaps, so
 * scrolling the window away never takes the focused row out of the page.
 */
export function rowPieces(window: RowRange, keep: number, count: number, rowHeight: number): RowPiece[] {
  const runs: RowRange[] = [window];
  if (keep >= 0 && keep < count && (keep < window.start || keep >= window.end)) {
    runs.push({ start: keep, end: keep + 1 });
    runs.sort((a, b) => a.start - b.start);
  }
  const pieces: RowPiece[] = [];
  let at = 0;
  for (const { start, end } of runs) {
    if (end <= start) continue;
    if (start > at) pieces.push({ gap: (start - at) * rowHeight });
    pieces.push({ from: start, to: end });
    at = end;
  }
  if (count > at) pieces.push({ gap: (count - at) * rowHeight });
  return pieces;
}
