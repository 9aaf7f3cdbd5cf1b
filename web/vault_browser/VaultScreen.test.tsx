// @vitest-environment happy-dom
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { emptyVault } from "../vault_crypto";
import { appStore } from "../app_state/test/standInStore";
import { resetVaultStore } from "../vault_items/test/vaultStore";
import { FIXTURE_VAULT, login, ORG_A, ORG_B } from "../vault_items/test/fixtureVault";
import { at, renderAt, Route, setWidth } from "../vault_items/test/renderVault";
import { VaultScreen } from "./VaultScreen";

vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../ui_foundation/reprompt", async () => (await import("../vault_items/test/mocks")).repromptModule());
vi.mock("../ui_foundation/confirmDialog", async () => (await import("../vault_items/test/mocks")).confirmModule());
vi.mock("../ui_foundation/AccountMenu", async () => (await import("../vault_items/test/mocks")).accountMenuModule());

function renderVault(path: string) {
  return renderAt(
    path,
    <Route path="/vault" element={<VaultScreen />}>
      <Route path=":id" element={<p>detail of item</p>} />
    </Route>,
  );
}

const heading = () => screen.getAllByRole("heading", { level: 1 })[0].textContent;
const searchField = () => screen.getByPlaceholderText(/^Search/) as HTMLInputElement;
const rowNames = () => [...document.querySelectorAll("[data-item-id]")].map((row) => row.getAttribute("data-item-id"));
const sectionTitles = () => [...document.querySelectorAll("section h3")].map((h) => h.textContent);

beforeEach(() => {
  resetVaultStore(FIXTURE_VAULT);
  setWidth(1280);
});
afterEach(cleanup);

describe("VaultScreen titles and search", () => {
  it("reads Search while searching a folder and the folder's name again once cleared", () => {
    renderVault("/vault?f=folder%3Af-work&q=git");
    expect(heading()).toBe("Search");
    fireEvent.click(screen.getByRole("button", { name: "Clear search" }));
    expect(heading()).toBe("Work");
    expect(searchField().placeholder).toBe("Search work");
    expect(at.path).toBe("/vault?f=folder%3Af-work");
  });

  it("takes a lost focus into the search field, and leaves a focus elsewhere alone", () => {
    renderVault("/vault");
    expect(document.activeElement).toBe(searchField());
    cleanup();
    const elsewhere = document.body.appendChild(document.createElement("input"));
    elsewhere.focus();
    renderVault("/vault");
    expect(document.activeElement).toBe(elsewhere);
    elsewhere.remove();
  });

  it("types into the address, keeping an open item open", () => {
    renderVault("/vault/github?f=all");
    expect(screen.getByText("detail of item")).toBeTruthy();
    fireEvent.change(searchField(), { target: { value: "bank" } });
    expect(at.path).toBe("/vault/github?f=all&q=bank");
    expect(screen.getByText("detail of item")).toBeTruthy();
  });

  it("closes the item and drops the search when a filter is chosen", () => {
    renderVault("/vault/github?q=git");
    fireEvent.click(screen.getByRole("button", { name: /Favorites/ }));
    expect(at.path).toBe("/vault?f=favorites");
    expect(screen.queryByText("detail of item")).toBeNull();
  });

  it("lists matching rows and marks the open one", () => {
    renderVault("/vault/bank?q=EXAMPLE");
    expect(rowNames()).toEqual(["bank", "passport"]);
    expect(document.querySelector('[data-item-id="bank"]')?.getAttribute("aria-current")).toBe("true");
    expect(document.querySelector('[data-item-id="passport"]')?.getAttribute("aria-current")).toBeNull();
  });

  it.each([
    ["/vault?q=nothing-like-it", "No matching items"],
    ["/vault?f=folder%3Af-home", "There are no items to list"],
  ])("%s shows %s", (path, title) => {
    renderVault(path);
    expect(screen.getByText(title)).toBeTruthy();
  });
});

describe("VaultScreen sidebar", () => {
  it.each([
    ["/vault", ["All vaults", "All items"]],
    ["/vault?f=trash", ["All vaults", "Trash"]],
    ["/vault?v=mine&f=folder%3Anone", ["My vault", "No folder"]],
    [`/vault?v=${ORG_A}&f=collection%3Ac-a1`, ["Acme", "Shared"]],
  ])("%s marks %j", (path, active) => {
    renderVault(path);
    const marked = [...document.querySelectorAll('aside [aria-current="true"]')].map((e) => e.querySelector("span span")?.textContent);
    expect(marked).toEqual(active);
  });
});

describe("VaultScreen scopes", () => {
  it("closes the item and drops filter and search when the scope changes", () => {
    renderVault("/vault/github?f=all&q=x");
    fireEvent.click(screen.getByRole("button", { name: /My vault/ }));
    expect(at.path).toBe("/vault?v=mine");
  });

  it("shows no collections in the personal vault and no folders in an organisation", () => {
    renderVault("/vault?v=mine");
    expect(screen.queryByText(/Collections ·/)).toBeNull();
    expect(screen.getByText("Folders")).toBeTruthy();
    cleanup();
    renderVault(`/vault?v=${ORG_A}`);
    expect(screen.queryByText("Folders")).toBeNull();
    expect(screen.getByText(/Collections · Acme/)).toBeTruthy();
    expect(heading()).toBe("Acme");
  });

  it("counts a scope left by the user as all vaults", () => {
    renderVault("/vault?v=org-gone");
    expect(heading()).toBe("Vault");
    expect(rowNames()).toHaveLength(7);
  });
});

describe("VaultScreen at each width", () => {
  it("lists every live item of the scope on the wide home and shows sections on a narrow one", () => {
    renderVault("/vault");
    expect(rowNames()).toEqual(["github", "bank", "broken-totp", "visa", "passport", "wifi", "server-key"]);
    cleanup();
    setWidth(700);
    renderVault("/vault");
    expect(sectionTitles()).toEqual(["Favorites", "Verification codes", "Types", "Vaults", "Folders", "Collections", "Trash"]);
    expect(rowNames()).toEqual(["github"]);
  });

  it("counts folders plus one on the home and hides Vaults and Collections in the personal scope", () => {
    setWidth(800);
    renderVault("/vault?v=mine");
    const folders = screen.getByRole("heading", { name: "Folders" }).parentElement!;
    expect(folders.textContent).toContain("3");
    expect(sectionTitles()).not.toContain("Vaults");
    expect(sectionTitles()).not.toContain("Collections");
  });

  it.each([
    ["the wide sidebar", 1280],
    ["the narrow home", 500],
  ])("draws a few of a server's many folders and organisations on %s, the chosen one among them", async (_case, width) => {
    setWidth(width);
    const folders = Array.from({ length: 5_000 }, (_, i) => ({
      id: `f-${i}`,
      name: `Folder ${String(i).padStart(4, "0")}`,
      revisionDate: "",
    }));
    const organizations = Array.from({ length: 2_000 }, (_, i) => ({ ...FIXTURE_VAULT.organizations[0], id: `o-${i}`, name: `Org ${i}` }));
    resetVaultStore({ ...FIXTURE_VAULT, folders, organizations });
    renderVault(width > 1000 ? "/vault?f=folder%3Af-4321" : "/vault");
    const drawn = (pattern: RegExp) => screen.queryAllByText(pattern).length;
    expect(await screen.findByText("Folder 0000")).toBeTruthy();
    expect(drawn(/^Folder \d+$/)).toBeLessThan(200);
    expect(drawn(/^Org \d+$/)).toBeLessThan(200);
    if (width > 1000) expect(screen.getAllByText("Folder 4321").length).toBeGreaterThan(0);
  });

  it("greets an empty vault on a narrow window, but not while syncing", () => {
    setWidth(500);
    resetVaultStore(emptyVault());
    renderVault("/vault");
    expect(screen.getByText("Save and protect your data")).toBeTruthy();
    expect(sectionTitles()).toEqual(["Types", "Folders", "Trash"]);
    expect(screen.getByText("No folder")).toBeTruthy();
    cleanup();
    resetVaultStore(emptyVault(), { syncing: true });
    renderVault("/vault");
    expect(screen.queryByText("Save and protect your data")).toBeNull();
  });

  it("shows the trash line and no floating New button in the trash", () => {
    setWidth(500);
    renderVault("/vault?f=trash");
    expect(screen.getByText("Items that have been in trash more than 30 days will be automatically deleted.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "New" })).toBeNull();
    cleanup();
    renderVault("/vault?f=all");
    expect(screen.getByRole("button", { name: "New" })).toBeTruthy();
  });

  it("shows the list or the item on a narrow window, never both", () => {
    setWidth(500);
    renderVault("/vault/github");
    expect(screen.getByText("detail of item")).toBeTruthy();
    expect(searchField().closest(".hidden")).toBeTruthy();
  });
});

describe("VaultScreen by the keyboard", () => {
  const list = () => document.querySelector<HTMLElement>("[data-listed]")!;
  const tabStops = (root: Element) => [...root.querySelectorAll<HTMLElement>("button, input, [tabindex]")].filter((e) => e.tabIndex >= 0);
  const focusedRow = () => document.activeElement?.closest("[data-item-id]")?.getAttribute("data-item-id");
  const focusedName = () => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent;
  const press = (...keys: string[]) => {
    for (const key of keys) fireEvent.keyDown(document.activeElement!, { key });
  };

  it.each([
    // address, keys pressed on the list's Tab stop → the row focused
    ["/vault", [], "github"],
    ["/vault", ["ArrowDown", "ArrowDown"], "broken-totp"],
    ["/vault", ["End"], "server-key"],
    ["/vault", ["End", "ArrowUp"], "wifi"],
    ["/vault", ["ArrowDown", "Home"], "github"],
    ["/vault", ["PageDown"], "server-key"],
    ["/vault", ["End", "PageUp"], "github"],
    ["/vault/visa", [], "visa"],
    ["/vault/visa", ["ArrowDown"], "passport"],
  ])("%s, %j: the focus on %s, the one Tab stop of the list", (path, keys, row) => {
    renderVault(path);
    expect(tabStops(list())).toHaveLength(1);
    act(() => tabStops(list())[0].focus());
    act(() => press(...keys));
    expect(focusedRow()).toBe(row);
    expect(tabStops(list()).map((e) => e.closest("[data-item-id]")?.getAttribute("data-item-id"))).toEqual([row]);
  });

  it("opens the row moved to with Enter", async () => {
    renderVault("/vault");
    act(() => tabStops(list())[0].focus());
    act(() => press("ArrowDown", "ArrowDown", "ArrowUp", "ArrowDown", "Enter"));
    await waitFor(() => expect(at.path).toBe("/vault/broken-totp"));
  });

  it("reaches a row's buttons by Right and comes back by Left; Down goes on from them to the next row", () => {
    renderVault("/vault?q=EXAMPLE");
    act(() => tabStops(list())[0].focus());
    const seen = ["ArrowRight", "ArrowRight", "ArrowRight", "ArrowLeft", "ArrowLeft"].map((key) => {
      act(() => press(key));
      return document.activeElement?.hasAttribute("data-stop-key") ? `row ${focusedRow()}` : focusedName();
    });
    expect(seen).toEqual(["Copy password", "Item options", "Item options", "Copy password", "row bank"]);
    act(() => press("ArrowRight", "ArrowDown"));
    expect(document.activeElement?.hasAttribute("data-stop-key") && focusedRow()).toBe("passport");
  });

  it("goes from the search field down into the list, and Escape there clears the search", () => {
    renderVault("/vault?f=all&q=bank");
    act(() => searchField().focus());
    act(() => press("Escape"));
    expect(at.path).toBe("/vault?f=all");
    expect(searchField().value).toBe("");
    act(() => press("ArrowDown"));
    expect(focusedRow()).toBe("github");
  });

  it.each([
    // address, keys pressed on the sidebar's Tab stop → the entry focused
    ["/vault", [], "All items"],
    ["/vault?f=favorites", [], "Favorites"],
    ["/vault?f=favorites", ["ArrowDown"], "Verification codes"],
    ["/vault?f=favorites", ["Home"], "All vaults"],
    ["/vault?f=favorites", ["End"], "Trash"],
    ["/vault?f=type%3A5", ["ArrowDown"], "New folder"],
    ["/vault?f=type%3A5", ["ArrowDown", "ArrowDown"], "Home"],
  ])("sidebar at %s, %j: the focus on %s, the sidebar's one Tab stop", (path, keys, entry) => {
    renderVault(path);
    const sidebar = document.querySelector("aside")!;
    expect(tabStops(sidebar)).toHaveLength(1);
    act(() => tabStops(sidebar)[0].focus());
    act(() => press(...keys));
    expect(document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.querySelector("span span")?.textContent).toBe(
      entry,
    );
    expect(tabStops(sidebar)).toEqual([document.activeElement]);
  });

  it("keeps the focused row of thousands drawn wherever the keys take it", () => {
    const many = Array.from({ length: 3_000 }, (_, i) => login(`item-${String(i).padStart(4, "0")}`, { username: "u" }));
    resetVaultStore({ ...FIXTURE_VAULT, ciphers: many });
    renderVault("/vault");
    const drawn = () => document.querySelectorAll("[data-item-id]").length;
    expect(drawn()).toBeLessThan(100);
    act(() => tabStops(list())[0].focus());
    act(() => press("End"));
    expect(focusedRow()).toBe("item-2999");
    expect(document.activeElement?.closest("[role=row]")?.getAttribute("aria-rowindex")).toBe("3000");
    expect(drawn()).toBeLessThan(100);
    act(() => press("PageUp", "Home"));
    expect(focusedRow()).toBe("item-0000");
  });
});

describe("VaultScreen before the vault is loaded", () => {
  const emptyClaims = ["There are no items to list", "Save and protect your data", "No item selected", "All items", "Types"];

  it.each([1280, 500])("at %i px says it is loading, then why it failed, with no counts and no empty list", (width) => {
    setWidth(width);
    resetVaultStore(emptyVault(), { vaultLoaded: false, syncing: true });
    renderVault("/vault");
    expect(screen.getByText("Loading the vault")).toBeTruthy();
    act(() => appStore.setState({ syncing: false, syncFailure: "Service Unavailable" }));
    expect(screen.getByRole("alert").textContent).toContain("The vault could not be loaded");
    expect(screen.getByRole("alert").textContent).toContain("Service Unavailable");
    for (const claim of emptyClaims) expect(screen.queryByText(claim)).toBeNull();
    expect(document.body.textContent).not.toMatch(/\b0\b/);
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(appStore.getState().sync).toHaveBeenCalledWith({ silent: true });
  });

  it.each([1280, 500])(
    "at %i px takes a search while loading, under a still mark, and lists what it finds once the vault comes",
    async (width) => {
      setWidth(width);
      resetVaultStore(emptyVault(), { vaultLoaded: false, syncing: true });
      renderVault("/vault");
      expect(document.activeElement).toBe(searchField());
      fireEvent.change(searchField(), { target: { value: "EXAMPLE" } });
      expect(at.path).toBe("/vault?q=EXAMPLE");
      // Still loading, not "No matching items"; and nothing on the screen moves.
      expect(screen.getByText("Loading the vault")).toBeTruthy();
      expect(screen.queryByText("No matching items")).toBeNull();
      expect(document.querySelectorAll(".animate-spin")).toHaveLength(0);
      act(() => appStore.setState({ vault: FIXTURE_VAULT, vaultLoaded: true, syncing: false }));
      // The rows that came are searched at once.
      expect(rowNames()).toEqual(["bank", "passport"]);
      expect(screen.queryByRole("alert")).toBeNull();
      expect(document.querySelector("[data-search]")?.getAttribute("data-search")).toBe("EXAMPLE");
      expect(screen.queryByText("Loading the vault")).toBeNull();
      expect(searchField().value).toBe("EXAMPLE");
    },
  );

  it("shows a stored copy with a quiet notice when its sync fails", () => {
    resetVaultStore(FIXTURE_VAULT, { syncFailure: "Service Unavailable" });
    renderVault("/vault");
    expect(rowNames()).toHaveLength(7);
    expect(screen.getByRole("status").textContent).toContain("Could not sync: Service Unavailable");
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(appStore.getState().sync).toHaveBeenCalledWith({ silent: true });
  });
});

describe("VaultScreen with an organisation whose key did not open", () => {
  // As the sync leaves it: the organisation marked, its items and collections left out.
  const unopened = {
    ...FIXTURE_VAULT,
    ciphers: FIXTURE_VAULT.ciphers.filter((c) => c.organizationId !== ORG_B),
    collections: FIXTURE_VAULT.collections.filter((c) => c.organizationId !== ORG_B),
    organizations: FIXTURE_VAULT.organizations.map((o) => (o.id === ORG_B ? { ...o, keyOpened: false } : o)),
  };
  const notShown = "Its key could not be decrypted with your account's key, so its items are not shown. They are still on the server.";

  it.each([1280, 500])("at %i px names it over every vault, and in its own place says so instead of an empty list", (width) => {
    setWidth(width);
    resetVaultStore(unopened);
    renderVault("/vault");
    expect(screen.getByRole("status").textContent).toBe(`Beta could not be opened. ${notShown}`);
    cleanup();
    renderVault(`/vault?v=${ORG_B}`);
    expect(screen.getByRole("alert").textContent).toBe(`Beta could not be opened${notShown}`);
    expect(screen.queryByText("There are no items to list")).toBeNull();
    expect(screen.queryByRole("status")).toBeNull();
    cleanup();
    renderVault(`/vault?v=${ORG_A}`);
    expect(screen.queryByText(/could not be opened/)).toBeNull();
  });
});

describe("VaultScreen's sync failure", () => {
  const summary = "Could not reach https://vault.lan: the server refused the connection";
  const detail = "error sending request for url (https://vault.lan/api/sync): Failed to connect to vault.lan port 443";

  it.each([
    ["the loaded list's notice", true, "status"],
    ["the place of a list not loaded", false, "alert"],
  ])("shows the transport's text on a line of its own in %s", (_case, vaultLoaded, role) => {
    resetVaultStore(vaultLoaded ? FIXTURE_VAULT : emptyVault(), { vaultLoaded, syncFailure: `${summary}\n${detail}` });
    renderVault("/vault");
    const holder = screen.getByRole(role);
    const own = screen.getByText(detail);
    expect(holder.contains(own)).toBe(true);
    expect(own.className).toContain("block");
    expect(holder.textContent).toContain(vaultLoaded ? `Could not sync: ${summary}${detail}` : `${summary}${detail}`);
  });

  it.each([1280, 500])("at %i px is the screen's to say while its list shows, so no toast repeats it", (width) => {
    setWidth(width);
    let shown = 0;
    resetVaultStore(FIXTURE_VAULT, {
      showSyncFailureHere: () => {
        shown++;
        return () => shown--;
      },
    });
    const view = renderVault("/vault");
    expect(shown).toBe(1);
    // A narrow window hides the list, and its notice, while an item is open.
    view.unmount();
    renderVault(`/vault/${FIXTURE_VAULT.ciphers[0].id}`);
    expect(shown).toBe(width > 767 ? 1 : 0);
    cleanup();
    expect(shown).toBe(0);
  });
});

describe("VaultScreen folder dialogs", () => {
  it("returns to the home when the shown folder is deleted from its edit dialog", async () => {
    renderVault("/vault?f=folder%3Af-work");
    fireEvent.click(screen.getByRole("button", { name: "Edit folder" }));
    const dialog = screen.getByRole("dialog");
    expect((within(dialog).getByLabelText("Name") as HTMLInputElement).value).toBe("Work");
    appStore.getState().deleteFolder.mockImplementation(async () => {
      appStore.setState({ vault: { ...FIXTURE_VAULT, folders: FIXTURE_VAULT.folders.filter((f) => f.id !== "f-work") } });
    });
    await act(async () => {
      fireEvent.click(within(dialog).getByRole("button", { name: "Delete" }));
    });
    await waitFor(() => expect(at.path).toBe("/vault"));
  });

  it("stays on the folder when its edit dialog is cancelled", () => {
    renderVault("/vault?f=folder%3Af-work");
    fireEvent.click(screen.getByRole("button", { name: "Edit folder" }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(at.path).toBe("/vault?f=folder%3Af-work");
  });
});
