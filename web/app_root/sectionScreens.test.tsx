// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { type ComponentType, createElement, Suspense, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

const stand = vi.hoisted(() => ({
  named: (name: string) => () => name,
}));

function Counter() {
  const [count, setCount] = useState(0);
  return <button onClick={() => setCount(count + 1)}>{`vault ${count}`}</button>;
}

vi.mock("../vault_browser", () => ({ VaultScreen: () => createElement(Counter), ItemViewScreen: stand.named("item") }));
vi.mock("../item_editor", () => ({ GeneratorScreen: stand.named("generator"), ItemEditScreen: stand.named("edit") }));
vi.mock("../send_screens", () => ({ SendEditScreen: stand.named("send edit"), SendListScreen: stand.named("sends") }));
vi.mock("../settings_screens", () => ({ FoldersScreen: stand.named("folders"), SettingsScreen: stand.named("settings") }));
vi.mock("../settings_screens/health", () => ({ VaultHealthScreen: stand.named("health") }));
vi.mock("../settings_screens/organizations", () => ({
  OrganizationDetailScreen: stand.named("organization"),
  OrganizationsScreen: stand.named("organizations"),
}));
vi.mock("../import_export", () => ({ ExportVaultScreen: stand.named("export"), ImportItemsScreen: stand.named("import") }));

import { preloadSectionScreens, SettingsScreen, VaultScreen } from "./sectionScreens";

afterEach(cleanup);

const shown = (Screen: ComponentType) => (
  <Suspense fallback="waiting">
    <Screen />
  </Suspense>
);

describe("the sections' screens", () => {
  it("show at once once their code is loaded, and keep their state from a showing that waited for it", async () => {
    // Not loaded yet: the place stays empty until the code comes.
    const { rerender } = render(shown(VaultScreen));
    expect(screen.getByText("waiting")).toBeTruthy();
    await act(async () => {
      await preloadSectionScreens();
    });
    fireEvent.click(await screen.findByText("vault 0"));
    rerender(shown(VaultScreen));
    expect(screen.getByText("vault 1")).toBeTruthy();
    cleanup();

    // Loaded: the first render has the screen, with no empty place before it.
    render(shown(SettingsScreen));
    expect(screen.queryByText("waiting")).toBeNull();
    expect(screen.getByText("settings")).toBeTruthy();
  });
});
