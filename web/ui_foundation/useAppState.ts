import { useStore } from "zustand";
import { appStore, type AppState } from "../app_state";

// Components read the store through a selector and redraw when the selected
// value changes (compared by identity).
export function useAppState<T>(selector: (state: AppState) => T): T {
  return useStore(appStore, selector);
}
