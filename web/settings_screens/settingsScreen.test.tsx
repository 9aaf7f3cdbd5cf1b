// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Settings } from "../app_state";
import type { SymmetricKey } from "../vault_crypto";
import { DEFAULT_SETTINGS } from "../app_state/settings";
import { appStore, biometrics, fakeAccount, realAccountSecurity, resetAppStore } from "../app_state/test/standInStore";

const server = vi.hoisted(() => ({
  version: vi.fn(async (): Promise<string | null> => "1.34.1"),
  deleteAccount: vi.fn(async () => null),
}));
const crypto = vi.hoisted(() => ({
  verify: vi.fn(async (_account: unknown, password: string) => password === "current password"),
  change: vi.fn(async () => {}),
  serverHash: vi.fn(async () => "proof"),
}));
vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../server_api", async (original) => ({
  ...(await original<typeof import("../server_api")>()),
  apiServerVersion: server.version,
  apiDeleteAccount: server.deleteAccount,
}));
vi.mock("../account_flows", async (original) => ({
  ...(await original<typeof import("../account_flows")>()),
  verifyMasterPassword: crypto.verify,
  changeMasterPassword: crypto.change,
  masterPasswordServerHash: crypto.serverHash,
}));

import { ConfirmHost } from "../ui_foundation/confirmDialog";
import { ChangeMasterPasswordDialog } from "./ChangeMasterPasswordDialog";
import { SetPinDialog } from "./SetPinDialog";
import { SettingsScreen } from "./SettingsScreen";

const SETTINGS: Settings = { ...DEFAULT_SETTINGS, defaultUriMatch: 3 };

beforeEach(() => {
  resetAppStore(realAccountSecurity, {
    status: "unlocked",
    account: fakeAccount("u1", { name: "Ada" }),
    settings: { ...SETTINGS },
    setBiometricUnlock: async (on) => appStore.setState({ account: { ...state().account!, biometricUnlock: on } }),
  });
  for (const fn of [server.version, server.deleteAccount, crypto.verify, crypto.change]) fn.mockClear();
});
afterEach(cleanup);

const state = () => appStore.getState();
const toasts = () => state().toast.mock.calls.map(([message, kind]: [string, string?]) => `${kind ?? "success"}: ${message}`);

function renderSettings() {
  return render(
    <MemoryRouter>
      <SettingsScreen />
      <ConfirmHost />
    </MemoryRouter>,
  );
}

const choose = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe("SettingsScreen", () => {
  it("without biometric support starts the security rows with the PIN; shows the server's own version", async () => {
    renderSettings();
    const switches = screen.getAllByRole("switch");
    expect(switches[0].closest("label")!.textContent).toBe("Unlock with PIN");
    expect(await screen.findByText("http://127.0.0.1:8087 · Vaultwarden 1.34.1")).toBeTruthy();
    expect(screen.getByText("Version 2025.9.0")).toBeTruthy();
  });

  it("a version that cannot be read leaves the server line without one", async () => {
    server.version.mockRejectedValueOnce(new Error("offline"));
    renderSettings();
    await act(async () => {});
    expect(screen.getByText("Server").parentElement!.textContent).toBe("Serverhttp://127.0.0.1:8087");
  });

  it.each([
    ["http://127.0.0.1:8087", "http://127.0.0.1:8087"],
    ["https://vault.example.com:443/", "https://vault.example.com"],
  ])("the account card names the server %s with its scheme: %s", (serverUrl, shown) => {
    appStore.setState({ account: fakeAccount("u1", { name: "Ada", serverUrl }) });
    renderSettings();
    const card = screen.getByText("Ada").closest("button")!;
    expect(card.textContent).toBe(`AAdau1@example.com ${shown}`);
  });

  it("turns system authentication on and off with capitalised toasts, and reports a refused removal", async () => {
    biometrics.status = { available: true, kind: "polkit", label: "system authentication" };
    renderSettings();
    const toggle = () =>
      fireEvent.click(within(screen.getByText("Unlock with system authentication").closest("label")!).getByRole("switch"));
    toggle();
    await waitFor(() => expect(toasts()).toEqual(["success: System authentication unlock enabled"]));
    state().setBiometricUnlock.mockRejectedValueOnce(new Error("Couldn't access platform secure storage: Cannot unlock collection"));
    toggle();
    await waitFor(() => expect(toasts()).toHaveLength(2));
    expect(toasts()[1]).toBe("error: Couldn't access platform secure storage: Cannot unlock collection");
    expect(state().setBiometricUnlock.mock.calls).toEqual([[true], [false]]);
  });

  it("switching the PIN on opens the dialog and sets nothing; switching it off clears it", async () => {
    renderSettings();
    const pinSwitch = () => within(screen.getByText("Unlock with PIN").closest("label")!).getByRole("switch");
    fireEvent.click(pinSwitch());
    expect(screen.getByRole("dialog").textContent).toContain("Enter PIN code");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(state().setPin).not.toHaveBeenCalled();
    expect(pinSwitch().getAttribute("aria-checked")).toBe("false");

    state().canUnlockWithPin.mockReturnValue(true);
    act(() => appStore.setState({ account: { ...state().account! } }));
    fireEvent.click(pinSwitch());
    await waitFor(() => expect(toasts()).toEqual(["success: PIN unlock disabled"]));
    expect(state().setPin).toHaveBeenCalledWith(null);
  });

  it("stores the choices as values: Never with its warning, the base domain as null", () => {
    renderSettings();
    const warning = /keeps your encryption key on this device/;
    expect(screen.queryByText(warning)).toBeNull();
    choose("Vault timeout", "-2");
    expect(screen.getByText(warning)).toBeTruthy();
    choose("Vault timeout", "240");
    expect(screen.queryByText(warning)).toBeNull();
    choose("Default URI match detection", "");
    choose("Clear clipboard", "30");
    choose("Vault timeout action", "logout");
    expect(state().updateSettings.mock.calls).toEqual([
      [{ vaultTimeout: -2 }],
      [{ vaultTimeout: 240 }],
      [{ defaultUriMatch: null }],
      [{ clearClipboard: 30 }],
      [{ timeoutAction: "logout" }],
    ]);
  });

  it("cancelling the account deletion sends nothing", async () => {
    renderSettings();
    fireEvent.click(screen.getByText("Delete account"));
    const dialog = await screen.findByRole("dialog");
    expect(dialog.textContent).toContain("Deleting your account is permanent.");
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await act(async () => {});
    expect(server.deleteAccount).not.toHaveBeenCalled();
    expect(state().logout).not.toHaveBeenCalled();
  });

  it("an account without a name shows its e-mail as title and line", () => {
    appStore.setState({ account: fakeAccount("u2") });
    renderSettings();
    expect(screen.getAllByText("u2@example.com")).toHaveLength(2);
  });
});

describe("SetPinDialog", () => {
  const renderPin = (onClose = vi.fn()) => {
    render(<SetPinDialog open onClose={onClose} />);
    return onClose;
  };
  const submit = async (pin: string) => {
    fireEvent.change(screen.getByLabelText("PIN"), { target: { value: pin } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await act(async () => {});
  };

  it("refuses 3 characters, and stores the restart choice before setting 4", async () => {
    const onClose = renderPin();
    await submit("123");
    expect(toasts()).toEqual(["error: PIN must be at least 4 characters"]);
    expect(state().setPin).not.toHaveBeenCalled();
    fireEvent.click(screen.getByLabelText("Lock with master password on app restart"));
    await submit("a1b2");
    expect(state().updateSettings).toHaveBeenCalledWith({ pinLockOnRestart: false });
    expect(state().setPin).toHaveBeenCalledWith("a1b2");
    expect(state().updateSettings.mock.invocationCallOrder[0]).toBeLessThan(state().setPin.mock.invocationCallOrder[0]);
    expect(toasts()[1]).toBe("success: PIN unlock enabled");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("a PIN that cannot be set is shown and the dialog stays open", async () => {
    state().setPin.mockRejectedValueOnce(new Error("Vault is locked"));
    const onClose = renderPin();
    await submit("2468");
    expect(toasts()).toEqual(["error: Vault is locked"]);
    expect(onClose).not.toHaveBeenCalled();
    expect((screen.getByLabelText("PIN") as HTMLInputElement).value).toBe("2468");
  });
});

describe("ChangeMasterPasswordDialog", () => {
  const fields = {
    current: "Current master password",
    next: "New master password",
    confirm: "Confirm new master password",
    hint: "Master password hint (optional)",
  };
  const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
  const submit = async () => {
    fireEvent.click(screen.getByRole("button", { name: "Change master password" }));
    await act(async () => {});
  };
  const error = () => screen.queryByRole("alert")?.textContent ?? null;

  it("tests length, then confirmation, then the hint, then the current password, and changes after that", async () => {
    // A token for the key: the stand-in flow only hands it on.
    appStore.setState({ unlockedKeys: { userKey: "user key" as unknown as SymmetricKey, orgKeys: new Map() } });
    const onClose = vi.fn();
    render(<ChangeMasterPasswordDialog open onClose={onClose} />);
    expect(screen.getByText("At least 12 characters.")).toBeTruthy();
    type(fields.current, "wrong");
    type(fields.next, "eleven char");
    type(fields.confirm, "different");
    type(fields.hint, "twelve chars");
    expect(screen.getByText(/^Strength: /)).toBeTruthy();
    await submit();
    expect(error()).toBe("Master password must be at least 12 characters long.");
    type(fields.next, "twelve chars");
    await submit();
    expect(error()).toBe("Master password confirmation does not match.");
    type(fields.confirm, "twelve chars");
    await submit();
    expect(error()).toBe("Your password hint cannot be the same as your password.");
    expect(crypto.verify).not.toHaveBeenCalled();
    type(fields.hint, "");
    await submit();
    expect(error()).toBe("Current master password is incorrect.");
    expect(crypto.change).not.toHaveBeenCalled();

    crypto.change.mockRejectedValueOnce(new Error("Invalid password"));
    type(fields.current, "current password");
    await submit();
    expect(error()).toBe("Invalid password");
    expect(state().logout).not.toHaveBeenCalled();

    const account = state().account;
    await submit();
    expect(crypto.change).toHaveBeenLastCalledWith(account, "user key", "current password", "twelve chars", "");
    expect(toasts()).toEqual(["success: Master password changed. Please log in again."]);
    expect(onClose).toHaveBeenCalled();
    expect(state().logout).toHaveBeenCalledTimes(1);
  });
});
