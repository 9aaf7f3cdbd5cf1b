// Renders the Send screens inside a memory router at a given address.
import { render } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { SendEditScreen } from "../SendEditScreen";
import { SendListScreen } from "../SendListScreen";

/** The address the router is at, for assertions. */
export const at = { path: "" };

function LocationProbe() {
  const location = useLocation();
  at.path = location.pathname + location.search;
  return null;
}

export function renderSendAt(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <LocationProbe />
      <Routes>
        <Route path="/send" element={<SendListScreen />} />
        <Route path="/send/new" element={<SendEditScreen />} />
        <Route path="/send/:id" element={<SendEditScreen />} />
      </Routes>
    </MemoryRouter>,
  );
}
