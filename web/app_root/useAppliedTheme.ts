import { useLayoutEffect } from "react";
import { tellWindowTheme } from "../app_state";
import { useAppState } from "../ui_foundation";

const DARK_THEME_COLOR = "#000219";
const LIGHT_THEME_COLOR = "#fffaf4";
const DARK_SCHEME_QUERY = "(prefers-color-scheme: dark)";

function applyTheme(dark: boolean): void {
  document.documentElement.classList.toggle("dark", dark);
  tellWindowTheme(dark);
  document.querySelector('meta[name="theme-color"]')?.setAttribute("content", dark ? DARK_THEME_COLOR : LIGHT_THEME_COLOR);
}

// A layout effect, so the stored theme is in place before the start-up
// spinner is first painted.
export function useAppliedTheme(): void {
  const theme = useAppState((state) => state.settings.theme);
  useLayoutEffect(() => {
    const query = window.matchMedia(DARK_SCHEME_QUERY);
    const apply = () => applyTheme(theme === "dark" || (theme === "system" && query.matches));
    apply();
    query.addEventListener("change", apply);
    return () => query.removeEventListener("change", apply);
  }, [theme]);
}
