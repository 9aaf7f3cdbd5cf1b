// @vitest-environment happy-dom
// The item form and the item view together, as the routes put them one after the other.
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ItemEditScreen } from "../item_editor";
import { resetItemStore } from "../item_editor/test/itemStore";
import { ItemViewScreen } from "../vault_browser";
import { ItemActionsProvider } from "../vault_items";
import { FIXTURE_VAULT } from "../vault_items/test/fixtureVault";
import { renderAt, Route } from "../vault_items/test/renderVault";

vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../server_api", async (original) => (await import("../vault_items/test/mocks")).quietServerApi(original));
vi.mock("../ui_foundation/reprompt", async () => (await import("../vault_items/test/mocks")).repromptModule());
vi.mock("../ui_foundation/confirmDialog", async () => (await import("../vault_items/test/mocks")).confirmModule());

afterEach(cleanup);

describe("from the item form to the item view", () => {
  it("after a save the saved item's view holds the keyboard on Edit", async () => {
    resetItemStore({ vault: FIXTURE_VAULT });
    renderAt(
      "/vault/github/edit",
      <>
        <Route path="/vault/:id/edit" element={<ItemActionsProvider>{<ItemEditScreen mode="edit" />}</ItemActionsProvider>} />
        <Route path="/vault/:id" element={<ItemActionsProvider>{<ItemViewScreen />}</ItemActionsProvider>} />
      </>,
    );
    await screen.findByText("Edit login");
    const save = screen.getAllByRole("button", { name: "Save" })[1];
    save.focus();
    fireEvent.click(save);
    await screen.findByText("View login");
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: "Edit" })));
  });
});
