import { useSyncExternalStore } from "react";

// True while the page is at least `px` CSS pixels wide; follows resizes.
export function useMinWidth(px: number): boolean {
  const query = `(min-width: ${px}px)`;
  return useSyncExternalStore(
    (onChange) => {
      if (typeof window.matchMedia !== "function") return () => {};
      const list = window.matchMedia(query);
      list.addEventListener("change", onChange);
      return () => list.removeEventListener("change", onChange);
    },
    () => typeof window.matchMedia === "function" && window.matchMedia(query).matches,
  );
}

/** The vault screen's widths: small 640, medium 768, wide 1024. */
export const SMALL_WIDTH = 640;
export const MEDIUM_WIDTH = 768;
export const WIDE_WIDTH = 1024;
