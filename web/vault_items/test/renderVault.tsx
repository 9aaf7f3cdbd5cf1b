// Renders vault screens inside a memory router at a given address and width.
import { render } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter, type NavigateFunction, Route, Routes, useLocation, useNavigate } from "react-router";
import { ItemActionsProvider } from "../useItemActions";

/** The address the router is at, for assertions. */
export const at: { path: string; navigate: NavigateFunction | null } = { path: "", navigate: null };

function LocationProbe() {
  const location = useLocation();
  at.path = location.pathname + location.search;
  at.navigate = useNavigate();
  return null;
}

export function setWidth(width: number): void {
  (window as unknown as { happyDOM: { setViewport(v: { width: number; height: number }): void } }).happyDOM.setViewport({
    width,
    height: 900,
  });
}

export function renderAt(path: string, routes: ReactNode) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <LocationProbe />
      <Routes>{routes}</Routes>
    </MemoryRouter>,
  );
}

/** A single element with the item actions it needs, at an address. */
export function renderWithActions(path: string, element: ReactNode) {
  return renderAt(path, <Route path="*" element={<ItemActionsProvider>{element}</ItemActionsProvider>} />);
}

export { Route };
