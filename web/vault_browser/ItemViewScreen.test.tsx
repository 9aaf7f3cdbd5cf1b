// @vitest-environment happy-dom
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ensureReprompt } from "../ui_foundation/reprompt";
import { CipherKind, type DecryptedCipher, FieldKind, newCipher, RepromptMode } from "../vault_crypto";
import { formatExpiration } from "./CardViewSection";
import { ItemViewScreen } from "./ItemViewScreen";
import { appStore } from "../app_state/test/standInStore";
import { resetVaultStore } from "../vault_items/test/vaultStore";
import { FIXTURE_VAULT, item, login, ORG_A } from "../vault_items/test/fixtureVault";
import { at, renderAt, Route } from "../vault_items/test/renderVault";
import { ItemActionsProvider } from "../vault_items/useItemActions";

vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../ui_foundation/reprompt", async () => (await import("../vault_items/test/mocks")).repromptModule());
vi.mock("../ui_foundation/confirmDialog", async () => (await import("../vault_items/test/mocks")).confirmModule());

function show(items: DecryptedCipher[], path = `/vault/${items[0].id}?f=all`) {
  resetVaultStore({ ...FIXTURE_VAULT, ciphers: items });
  return renderAt(
    path,
    <Route
      path="/vault/:id"
      element={
        <ItemActionsProvider>
          <ItemViewScreen />
        </ItemActionsProvider>
      }
    />,
  );
}

const sections = () => screen.queryAllByRole("heading", { level: 3 }).map((h) => h.textContent);
const rowOf = (label: string) => screen.getByText(label, { selector: "span" }).parentElement!.parentElement!;

beforeEach(() => {
  vi.mocked(ensureReprompt).mockReset().mockResolvedValue(true);
});
afterEach(cleanup);

describe("ItemViewScreen sections", () => {
  it("has no credentials section for a bare login and only Passkey for a passkey login", async () => {
    show([login("bare", {})]);
    await screen.findByText("View login");
    expect(sections()).not.toContain("Login credentials");
    cleanup();
    show([login("pk", { hasPasskey: true }, { creationDate: "2026-02-01T10:00:00Z" })]);
    await screen.findByText("View login");
    const card = screen.getByRole("heading", { name: "Login credentials" }).closest("section")!;
    expect(within(card).getByText("Passkey")).toBeTruthy();
    expect(within(card).getByText(/^Created /)).toBeTruthy();
  });

  it("marks an address that is not verified, offers no Launch for it and says it was changed outside this app", async () => {
    const uris = [
      { uri: "https://kept.example", match: null, verified: true as const },
      { uri: "sunny.meadow42x", match: null },
    ];
    show([login("moved", { uris })]);
    await screen.findByText("View login");
    expect(within(rowOf("Website")).getByText("https://kept.example")).toBeTruthy();
    expect(within(rowOf("Website")).getByRole("button", { name: "Launch" })).toBeTruthy();
    expect(within(rowOf("Website (not verified)")).getByText("sunny.meadow42x")).toBeTruthy();
    expect(within(rowOf("Website (not verified)")).queryByRole("button", { name: "Launch" })).toBeNull();
    expect(screen.getByText("Website changed outside this app")).toBeTruthy();
    cleanup();
    show([login("kept", { uris: uris.slice(0, 1) })]);
    await screen.findByText("View login");
    expect(screen.queryByText("Website changed outside this app")).toBeNull();
  });

  it("keeps a password that may not be seen masked, without actions, check or history link", async () => {
    const hiddenPw = login(
      "secretive",
      { password: "hunter2" },
      {
        viewPassword: false,
        fields: [{ name: "", value: "x", type: FieldKind.Hidden, linkedId: null }],
        passwordHistory: [{ password: "old", lastUsedDate: "2026-01-01T00:00:00Z" }],
      },
    );
    show([hiddenPw]);
    await screen.findByText("View login");
    expect(screen.queryByRole("button", { name: "Show" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Copy password" })).toBeNull();
    expect(screen.queryByText("Check if password has been exposed")).toBeNull();
    expect(screen.queryByText(/Password history/)).toBeNull();
    expect(screen.getByText("Hidden field")).toBeTruthy();
    expect(screen.queryByText("hunter2")).toBeNull();
  });

  it("shows and copies a card's secrets even when passwords may not be seen", async () => {
    const card = item(CipherKind.Card, {
      id: "card",
      viewPassword: false,
      card: { ...newCipher(CipherKind.Card).card!, number: "4111", code: "123", expMonth: "3" },
    });
    show([card]);
    await screen.findByText("View card");
    expect(screen.getByRole("button", { name: "Copy number" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Copy security code" })).toBeTruthy();
    expect(screen.getByText("03 / ----")).toBeTruthy();
  });

  it.each([
    ["3", "", "03 / ----"],
    ["", "2030", "-- / 2030"],
    ["12", "2031", "12 / 2031"],
  ])("expiration of month %j and year %j", (month, year, shown) => {
    expect(formatExpiration(month, year)).toBe(shown);
  });

  it("shows an identity's parts only when set", async () => {
    const identity = newCipher(CipherKind.Identity).identity!;
    show([item(CipherKind.Identity, { id: "id", identity: { ...identity, middleName: "Quincy", postalCode: "12345" } })]);
    await screen.findByText("View identity");
    expect(within(rowOf("Name")).getByText("Quincy")).toBeTruthy();
    expect(sections()).toContain("Personal details");
    expect(sections()).not.toContain("Address");
  });

  it("joins an identity's address lines", async () => {
    const identity = { ...newCipher(CipherKind.Identity).identity!, address1: "1 Road", city: "Town", state: "ST", country: "Land" };
    show([item(CipherKind.Identity, { id: "id", identity })]);
    await screen.findByText("View identity");
    fireEvent.click(screen.getByRole("button", { name: "Copy address" }));
    expect(appStore.getState().copy).toHaveBeenCalledWith("1 Road\nTown, ST\nLand", "Address");
  });

  it("shows custom fields by kind", async () => {
    const fields = [
      { name: "empty", value: "", type: FieldKind.Text, linkedId: null },
      { name: "flag", value: "true", type: FieldKind.Boolean, linkedId: null },
      { name: "link", value: "", type: FieldKind.Linked, linkedId: 102 as never },
      { name: "user", value: "", type: FieldKind.Linked, linkedId: 100 as const },
    ];
    show([login("f", {}, { fields })]);
    await screen.findByText("View login");
    expect(screen.queryByRole("button", { name: "Copy empty" })).toBeNull();
    expect(screen.getByText("Linked: #102")).toBeTruthy();
    expect(screen.getByText("Linked: Username")).toBeTruthy();
    expect(screen.getByLabelText("true")).toBeTruthy();
  });

  it("shows Invalid authenticator key for a text that gives no code", async () => {
    show([login("t", { totp: "not-a-secret-1" })]);
    expect(await screen.findByText("Invalid authenticator key")).toBeTruthy();
  });

  it("offers no edit, collections or delete for an organisation item the user may not edit", async () => {
    show([login("org", { username: "u" }, { organizationId: ORG_A, edit: false, collectionIds: ["c-a1"] })]);
    await screen.findByText("View login");
    expect(screen.queryByRole("button", { name: /Edit/ })).toBeNull();
    expect(screen.queryByRole("button", { name: /^Delete/ })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Options" }));
    const menu = screen.getByRole("menu");
    expect(within(menu).queryByText("Collections")).toBeNull();
    expect(within(menu).queryByText("Move to organization")).toBeNull();
    expect(screen.getByText("Shared")).toBeTruthy();
  });

  it("offers Move to organization before the delete entry for a personal item", async () => {
    show([login("mine", { username: "u" })]);
    await screen.findByText("View login");
    fireEvent.click(screen.getByRole("button", { name: "Options" }));
    const labels = within(screen.getByRole("menu"))
      .getAllByRole("menuitem")
      .map((e) => e.textContent);
    expect(labels.slice(-2)).toEqual(["Move to organization", "Delete"]);
    expect(labels).not.toContain("Edit");
  });

  it("shows the trash callout and Restore for an item in the trash", async () => {
    show([login("gone", { username: "u" }, { deletedDate: "2026-01-01T00:00:00Z" })]);
    await screen.findByText("This item is in the trash. Restore it to make changes.");
    fireEvent.click(screen.getByRole("button", { name: "Restore" }));
    await waitFor(() => expect(appStore.getState().restoreCipher).toHaveBeenCalledWith("gone"));
    expect(screen.getByRole("button", { name: "Delete permanently" })).toBeTruthy();
  });

  it("shows Item not found for an unknown id", () => {
    show([login("a", {})], "/vault/missing?q=x");
    expect(screen.getByText("Item not found")).toBeTruthy();
    expect(screen.getByText("This item may have been deleted.")).toBeTruthy();
  });
});

describe("ItemViewScreen re-prompt and fresh views", () => {
  it("draws nothing and returns to the list when the re-prompt is cancelled", async () => {
    vi.mocked(ensureReprompt).mockResolvedValue(false);
    show([login("guarded", { password: "pw", username: "secret-user" }, { reprompt: RepromptMode.Password })], "/vault/guarded?f=all&q=g");
    await waitFor(() => expect(at.path).toBe("/vault?f=all&q=g"));
    expect(screen.queryByText("secret-user")).toBeNull();
  });

  it("masks the next item's password when another item is chosen", async () => {
    const first = login("one", { password: "first-pw" });
    const second = login("two", { password: "second-pw" });
    show([first, second]);
    fireEvent.click(await screen.findByRole("button", { name: "Show" }));
    expect(rowOf("Password").textContent).toContain("first-pw");
    await act(async () => {
      await at.navigate!("/vault/two?f=all");
    });
    await waitFor(() => expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("two"));
    expect(screen.getByRole("button", { name: "Show" })).toBeTruthy();
    expect(rowOf("Password").textContent).not.toContain("second-pw");
    expect(ensureReprompt).toHaveBeenLastCalledWith(second);
  });
});
