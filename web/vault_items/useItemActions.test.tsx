// @vitest-environment happy-dom
import { act, cleanup } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { openExternalUrl } from "../app_state";
import { confirmDialog } from "../ui_foundation/confirmDialog";
import { ensureReprompt } from "../ui_foundation/reprompt";
import { RepromptMode } from "../vault_crypto";
import { appStore } from "../app_state/test/standInStore";
import { resetVaultStore } from "./test/vaultStore";
import { FIXTURE_VAULT, login } from "./test/fixtureVault";
import { at, renderWithActions } from "./test/renderVault";
import { type ItemActions, useItemActions } from "./useItemActions";

vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../ui_foundation/reprompt", async () => (await import("./test/mocks")).repromptModule());
vi.mock("../ui_foundation/confirmDialog", async () => (await import("./test/mocks")).confirmModule());

let actions: ItemActions;
function Grab() {
  actions = useItemActions();
  return null;
}

const store = () => appStore.getState();
const guarded = login("g", { username: "user", password: "pw", totp: "JBSWY3DPEHPK3PXP" }, { reprompt: RepromptMode.Password });

beforeEach(() => {
  resetVaultStore(FIXTURE_VAULT);
  vi.mocked(ensureReprompt).mockReset().mockResolvedValue(true);
  vi.mocked(confirmDialog).mockReset().mockResolvedValue(true);
  renderWithActions("/vault?v=mine&f=type%3A1&q=git&type=3", <Grab />);
});
afterEach(cleanup);

describe("useItemActions", () => {
  it("copies the username at once and the password only after the re-prompt", async () => {
    vi.mocked(ensureReprompt).mockResolvedValue(false);
    await actions.copyUsername(guarded);
    expect(store().copy).toHaveBeenCalledWith("user", "Username");
    await actions.copyPassword(guarded);
    await actions.copyTotp(guarded);
    expect(store().copy).toHaveBeenCalledTimes(1);
    expect(store().toast).not.toHaveBeenCalled();
    vi.mocked(ensureReprompt).mockResolvedValue(true);
    await actions.copyPassword(guarded);
    expect(store().copy).toHaveBeenLastCalledWith("pw", "Password");
  });

  it("copies nothing for a code text that yields no code", async () => {
    await actions.copyTotp(login("bad", { totp: "0000 1111" }));
    expect(store().copy).not.toHaveBeenCalled();
  });

  it("clones with the list's state kept and the form's keys dropped", async () => {
    await act(() => actions.clone(login("src", {})));
    expect(at.path).toBe("/vault/new?v=mine&f=type%3A1&q=git&clone=src");
  });

  it.each([
    [true, "Item removed from favorites"],
    [false, "Item added to favorites"],
  ])("toggling a favourite that was %s says %s", async (favorite, message) => {
    await actions.favorite(login("f", {}, { favorite }));
    expect(store().toast).toHaveBeenCalledWith(message);
  });

  it.each([
    [null, "Delete item", false, "Item sent to trash"],
    ["2026-01-01T00:00:00Z", "Permanently delete item", true, "Item permanently deleted"],
  ])("deleting an item with deletedDate %j asks %s", async (deletedDate, title, permanent, toast) => {
    await act(() => actions.remove(login("d", {}, { deletedDate }), true));
    expect(confirmDialog).toHaveBeenCalledWith(expect.objectContaining({ title, danger: true, confirmLabel: "Delete" }));
    expect(store().deleteCipher).toHaveBeenCalledWith("d", permanent);
    expect(store().toast).toHaveBeenCalledWith(toast);
    expect(at.path).toBe("/vault?v=mine&f=type%3A1&q=git");
  });

  it("deletes nothing when the confirmation is cancelled, and shows a failure's message", async () => {
    vi.mocked(confirmDialog).mockResolvedValueOnce(false);
    await actions.remove(login("d", {}));
    expect(store().deleteCipher).not.toHaveBeenCalled();
    store().deleteCipher.mockRejectedValueOnce(new Error("Vault is locked"));
    await actions.remove(login("d", {}));
    expect(store().toast).toHaveBeenCalledWith("Vault is locked", "error");
  });

  it("launches only a launchable address", async () => {
    await actions.launch(
      login("l", {
        uris: [
          { uri: "androidapp://x", match: null, verified: true },
          { uri: "sunny.meadow42x", match: null },
          { uri: " example.com ", match: null, verified: true },
        ],
      }),
    );
    expect(openExternalUrl).toHaveBeenCalledWith("example.com");
    vi.mocked(openExternalUrl).mockClear();
    await actions.launch(login("ip", { uris: [{ uri: "10.0.0.1", match: null, verified: true }] }));
    await actions.launch(login("moved", { uris: [{ uri: "https://sunny.example", match: null }] }));
    expect(openExternalUrl).not.toHaveBeenCalled();
  });
});
