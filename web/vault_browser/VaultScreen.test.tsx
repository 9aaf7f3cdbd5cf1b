// @vitest-environment happy-dom
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { emptyVault } from "../vault_crypto";
import { appStore, resetFakeStore } from "./test/fakeAppState";
import { FIXTURE_VAULT, ORG_A } from "./test/fixtureVault";
import { at, renderAt, Route, setWidth } from "./test/renderVault";
import { VaultScreen } from "./VaultScreen";

vi.mock("../app_state", () => import("./test/fakeAppState"));
vi.mock("../ui_foundation/reprompt", async () => (await import("./test/mocks")).repromptModule());
vi.mock("../ui_foundation/confirmDialog", async () => (await import("./test/mocks")).confirmModule());
vi.mock("../ui_foundation/AccountMenu", async () => (await import("./test/mocks")).accountMenuModule());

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
  resetFakeStore(FIXTURE_VAULT);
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

  it("greets an empty vault on a narrow window, but not while syncing", () => {
    setWidth(500);
    resetFakeStore(emptyVault());
    renderVault("/vault");
    expect(screen.getByText("Save and protect your data")).toBeTruthy();
    expect(sectionTitles()).toEqual(["Types", "Folders", "Trash"]);
    expect(screen.getByText("No folder")).toBeTruthy();
    cleanup();
    resetFakeStore(emptyVault(), { syncing: true });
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
