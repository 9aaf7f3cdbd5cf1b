import { useSyncExternalStore } from "react";

interface WidthQuery {
  subscribe(onChange: () => void): () => void;
  matches(): boolean;
}

// One media query list per width for the page: every row of a long list asks,
// and a list made per row and render costs more than the row itself.
const queries = new Map<number, WidthQuery>();

function widthQuery(px: number): WidthQuery {
  let query = queries.get(px);
  if (!query) {
    const list = typeof window.matchMedia === "function" ? window.matchMedia(`(min-width: ${px}px)`) : null;
    query = {
      subscribe(onChange) {
        list?.addEventListener("change", onChange);
        return () => list?.removeEventListener("change", onChange);
      },
      matches: () => list?.matches ?? false,
    };
    queries.set(px, query);
  }
  return query;
}

// True while the page is at least `px` CSS pixels wide; follows resizes.
export function useMinWidth(px: number): boolean {
  const query = widthQuery(px);
  return useSyncExternalStore(query.subscribe, query.matches);
}

/** The vault screen's widths: small 640, medium 768, wide 1024. */
export const SMALL_WIDTH = 640;
export const MEDIUM_WIDTH = 768;
export const WIDE_WIDTH = 1024;
