// @vitest-environment happy-dom
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ensureReprompt } from "../ui_foundation/reprompt";
import { RepromptMode } from "../vault_crypto";
import { appStore } from "../app_state/test/standInStore";
import { resetVaultStore } from "../vault_items/test/vaultStore";
import { FIXTURE_VAULT, login } from "../vault_items/test/fixtureVault";
import { at, renderWithActions, setWidth } from "../vault_items/test/renderVault";
import { VaultListRow } from "./VaultListRow";

vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../ui_foundation/reprompt", async () => (await import("../vault_items/test/mocks")).repromptModule());

const SECRET = "JBSWY3DPEHPK3PXP";
const plain = login("plain", { username: "u", password: "pw", totp: SECRET });
const guarded = login("guarded", { username: "u", password: "pw", totp: SECRET }, { reprompt: RepromptMode.Password });
const hidden = login("hidden", { username: "u", password: "pw" }, { viewPassword: false });

function renderRow(item = plain, totpView = false) {
  renderWithActions(
    "/vault?f=type%3A1&q=x&clone=old",
    <VaultListRow item={item} active={false} showOwner={false} totpView={totpView} tabStop />,
  );
  return screen.getByRole("gridcell", { name: new RegExp(item.name) });
}

beforeEach(() => {
  resetVaultStore({ ...FIXTURE_VAULT, ciphers: [plain, guarded, hidden] });
  vi.mocked(ensureReprompt).mockReset().mockResolvedValue(true);
  setWidth(1024);
});
afterEach(cleanup);

describe("VaultListRow", () => {
  it("opens the item with the list's state and nothing else in the address", async () => {
    fireEvent.click(renderRow());
    await waitFor(() => expect(at.path).toBe("/vault/plain?f=type%3A1&q=x"));
  });

  it("asks for the master password before opening a re-prompt item, by click and by Enter", async () => {
    vi.mocked(ensureReprompt).mockResolvedValue(false);
    const row = renderRow(guarded);
    fireEvent.click(row);
    fireEvent.keyDown(row, { key: "Enter" });
    await waitFor(() => expect(ensureReprompt).toHaveBeenCalledTimes(2));
    expect(at.path).toBe("/vault?f=type%3A1&q=x&clone=old");
  });

  it("shows a code badge only for items without re-prompt", async () => {
    renderRow(plain);
    expect(await screen.findByRole("button", { name: "Copy verification code" })).toBeTruthy();
    cleanup();
    renderRow(guarded);
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.queryByRole("button", { name: "Copy verification code" })).toBeNull();
  });

  it.each([
    [639, false, false],
    [639, true, true],
    [640, false, true],
    [700, false, true],
  ])("at %i px in the codes list %s shows the badge: %s", async (width, totpView, shown) => {
    setWidth(width);
    renderRow(plain, totpView);
    // The code is computed asynchronously: wait for a badge that should come, then look once more after a pause.
    if (shown) await screen.findByRole("button", { name: "Copy verification code" });
    await new Promise((r) => setTimeout(r, 20));
    expect(!!screen.queryByRole("button", { name: "Copy verification code" })).toBe(shown);
  });

  it("copies the code without opening the item", async () => {
    renderRow(plain);
    fireEvent.click(await screen.findByRole("button", { name: "Copy verification code" }));
    expect(appStore.getState().copy).toHaveBeenCalledWith(expect.stringMatching(/^\d{6}$/), "Verification code");
    expect(at.path).toBe("/vault?f=type%3A1&q=x&clone=old");
  });

  it("has no quick copy and no Copy password when the password may not be seen", () => {
    renderRow(hidden);
    expect(screen.queryByRole("button", { name: "Copy password" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Item options" }));
    const menu = screen.getByRole("menu");
    expect(within(menu).queryByText("Copy password")).toBeNull();
    expect(within(menu).getByText("Copy username")).toBeTruthy();
  });

  it("quick-copies the password after the re-prompt, from medium windows up", async () => {
    renderRow(guarded);
    fireEvent.click(screen.getByRole("button", { name: "Copy password" }));
    await waitFor(() => expect(appStore.getState().copy).toHaveBeenCalledWith("pw", "Password"));
    expect(ensureReprompt).toHaveBeenCalledWith(guarded);
    cleanup();
    setWidth(767);
    renderRow(plain);
    expect(screen.queryByRole("button", { name: "Copy password" })).toBeNull();
  });

  it("opens the menu, not the item, on Enter on the options button", () => {
    renderRow();
    const options = screen.getByRole("button", { name: "Item options" });
    fireEvent.keyDown(options, { key: "Enter" });
    fireEvent.click(options);
    expect(screen.getByRole("menu")).toBeTruthy();
    expect(ensureReprompt).not.toHaveBeenCalled();
    expect(at.path).toBe("/vault?f=type%3A1&q=x&clone=old");
  });
});
