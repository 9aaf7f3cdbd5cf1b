// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appStore, biometrics, fakeAccount, resetAppStore, summaryOf } from "../app_state/test/standInStore";

vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());

import { TwoStepRequiredError } from "../server_api";
import { LockScreen } from "./LockScreen";

const accountsOf = (n: number) => Array.from({ length: n }, (_, i) => fakeAccount(`u${i + 1}`));

beforeEach(() => {
  resetAppStore();
  const accounts = accountsOf(2);
  appStore.setState({ status: "locked", account: accounts[0], accounts: accounts.map(summaryOf) });
});
afterEach(cleanup);

const state = () => appStore.getState();
const enter = async (value: string) => {
  fireEvent.change(screen.getByLabelText(/^(PIN|Master password)$/), { target: { value } });
  fireEvent.click(screen.getByRole("button", { name: "Unlock" }));
  await act(async () => {});
};

describe("LockScreen", () => {
  it("shows the account and its server, and unlocks with the master password", async () => {
    render(<LockScreen />);
    expect(screen.getByText("Verify your master password to continue.")).toBeTruthy();
    expect(screen.getByText("u1@example.com · http://127.0.0.1:8087")).toBeTruthy();
    await enter("");
    expect(state().unlockWithPassword).not.toHaveBeenCalled();
    await enter("master");
    expect(state().unlockWithPassword).toHaveBeenCalledWith("master", expect.any(Function));
  });

  it("four wrong PINs then the right one unlock; the fifth wrong one logs out", async () => {
    state().canUnlockWithPin.mockReturnValue(true);
    state().unlockWithPin.mockRejectedValue(new Error("Invalid PIN"));
    render(<LockScreen />);
    expect(screen.getByText("Verify your PIN to continue.")).toBeTruthy();
    for (let i = 0; i < 4; i++) await enter("0000");
    expect(screen.getByText("Invalid PIN")).toBeTruthy();
    expect(state().logout).not.toHaveBeenCalled();
    // master-password failures do not count, and flipping keeps the PIN count
    fireEvent.click(screen.getByRole("button", { name: "Unlock with master password" }));
    state().unlockWithPassword.mockRejectedValueOnce(new Error("Invalid master password"));
    await enter("nope");
    expect(screen.getByText("Invalid master password")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Unlock with PIN" }));
    await enter("0000");
    expect(state().toast).toHaveBeenCalledWith("Too many invalid PIN attempts. Logging out.", "error");
    expect(state().logout).toHaveBeenCalledTimes(1);
  });

  it("starts the PIN count again for another account", async () => {
    state().canUnlockWithPin.mockReturnValue(true);
    state().unlockWithPin.mockRejectedValue(new Error("Invalid PIN"));
    render(<LockScreen />);
    for (let i = 0; i < 4; i++) await enter("0000");
    act(() => appStore.setState({ account: fakeAccount("u2") }));
    await enter("0000");
    expect(state().logout).not.toHaveBeenCalled();
  });

  it("counts wrong PINs per account, also when two accounts are tried in turn", async () => {
    state().canUnlockWithPin.mockReturnValue(true);
    state().unlockWithPin.mockRejectedValue(new Error("Invalid PIN"));
    render(<LockScreen />);
    for (let i = 0; i < 3; i++) await enter("0000");
    act(() => appStore.setState({ account: fakeAccount("u2") }));
    for (let i = 0; i < 3; i++) await enter("0000");
    act(() => appStore.setState({ account: fakeAccount("u1") }));
    await enter("0000");
    expect(state().logout).not.toHaveBeenCalled();
    await enter("0000");
    expect(state().logout).toHaveBeenCalledTimes(1);
    expect(state().toast).toHaveBeenCalledWith("Too many invalid PIN attempts. Logging out.", "error");
  });

  it.each([
    ["Master password", false, "unlockWithPassword", "Invalid master password"],
    ["PIN", true, "unlockWithPin", "Invalid PIN"],
  ] as const)("selects a wrong %s for retyping", async (label, pin, unlock, message) => {
    state().canUnlockWithPin.mockReturnValue(pin);
    state()[unlock].mockRejectedValue(new Error(message));
    render(<LockScreen />);
    const field = screen.getByLabelText(label) as HTMLInputElement;
    await enter("wrong-1234");
    expect(screen.getByText(message)).toBeTruthy();
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, "wrong-1234".length]);
  });

  it("says Unlock failed for a failure without a message", async () => {
    state().unlockWithPassword.mockRejectedValueOnce(new Error(""));
    render(<LockScreen />);
    await enter("master");
    expect(screen.getByText("Unlock failed")).toBeTruthy();
  });

  it.each([
    [1, false, true],
    [2, true, true],
    [5, true, false],
  ])("with %i accounts: switch section %s, add account %s", (n, switching, adding) => {
    const accounts = accountsOf(n);
    appStore.setState({ account: accounts[0], accounts: accounts.map(summaryOf) });
    render(<LockScreen />);
    expect(screen.queryByText("Switch account") !== null).toBe(switching);
    expect(screen.queryByRole("button", { name: "+ Add account" }) !== null).toBe(adding);
    if (switching) {
      fireEvent.click(screen.getByRole("button", { name: /u2@example.com/ }));
      expect(state().switchAccount).toHaveBeenCalledWith("u2");
    }
  });

  it("logs out at once without asking", () => {
    render(<LockScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Log out" }));
    expect(state().logout).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("starts system authentication once per account and stays silent on a cancel", async () => {
    biometrics.status = { available: true, kind: "polkit", label: "system authentication" };
    appStore.setState({ account: fakeAccount("u1", { biometricUnlock: true }) });
    state().unlockWithBiometrics.mockRejectedValueOnce(new Error("Verification cancelled"));
    const { rerender } = render(<LockScreen />);
    await waitFor(() => expect(state().unlockWithBiometrics).toHaveBeenCalledTimes(1));
    rerender(<LockScreen />);
    expect(screen.queryByRole("alert")).toBeNull();
    state().unlockWithBiometrics.mockRejectedValueOnce(new Error("Biometric verification failed"));
    fireEvent.click(screen.getByRole("button", { name: /Unlock with system authentication/ }));
    expect(await screen.findByText("Biometric verification failed")).toBeTruthy();
    expect(state().unlockWithBiometrics).toHaveBeenCalledTimes(2);
  });

  it("offers no biometric unlock to an account without it", () => {
    biometrics.status = { available: true, kind: "polkit", label: "system authentication" };
    render(<LockScreen />);
    expect(screen.queryByRole("button", { name: /Unlock with system authentication/ })).toBeNull();
    expect(state().unlockWithBiometrics).not.toHaveBeenCalled();
  });

  describe("when the fresh login of an account without tokens asks for its second step", () => {
    it("asks for the code as the login screen does and answers the waiting login with it", async () => {
      state().unlockWithPassword.mockRejectedValueOnce(new TwoStepRequiredError([1, 0], { "1": { Email: "u***@example.com" } }));
      render(<LockScreen />);
      await enter("master");
      expect(await screen.findByRole("heading", { name: "Authenticator app" })).toBeTruthy();
      expect(screen.queryByLabelText("Master password")).toBeNull();
      expect(state().sendLoginEmailCode).not.toHaveBeenCalled();

      fireEvent.change(screen.getByLabelText("Verification code"), { target: { value: " 123 456 " } });
      fireEvent.click(screen.getByLabelText("Remember me"));
      state().logIn.mockRejectedValueOnce(new TwoStepRequiredError([1, 0], {}));
      fireEvent.click(screen.getByRole("button", { name: "Continue" }));
      expect(await screen.findByText("Invalid verification code")).toBeTruthy();
      // The store answers with the keys the password derived; the password is not kept.
      expect(state().logIn).toHaveBeenLastCalledWith("u1@example.com", "", { provider: 0, token: "123456", remember: true });

      fireEvent.click(screen.getByRole("button", { name: "Use another two-step login method" }));
      fireEvent.click(screen.getByText("Email"));
      expect(await screen.findByText("Enter the code sent to u***@example.com.")).toBeTruthy();
      await waitFor(() => expect(state().sendLoginEmailCode).toHaveBeenCalledTimes(1));
      expect(state().toast).toHaveBeenCalledWith("Verification email sent");

      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
      expect((screen.getByLabelText("Master password") as HTMLInputElement).value).toBe("");
      expect(state().forgetLogIn).toHaveBeenCalledTimes(1);
    });

    it("sends the e-mailed code at once when it is the only method, and completes the unlock", async () => {
      state().unlockWithPassword.mockRejectedValueOnce(new TwoStepRequiredError([1], {}));
      render(<LockScreen />);
      await enter("master");
      await waitFor(() => expect(state().sendLoginEmailCode).toHaveBeenCalledTimes(1));
      fireEvent.change(screen.getByLabelText("Verification code"), { target: { value: "654321" } });
      fireEvent.click(screen.getByRole("button", { name: "Continue" }));
      await waitFor(() => expect(state().status).toBe("unlocked"));
      expect(state().logIn).toHaveBeenCalledWith("u1@example.com", "", { provider: 1, token: "654321", remember: false });
    });

    it("refuses an account whose methods are all unsupported and drops the waiting keys", async () => {
      state().unlockWithPassword.mockRejectedValueOnce(new TwoStepRequiredError([7], {}));
      render(<LockScreen />);
      await enter("master");
      expect(
        await screen.findByText(
          "Your account uses a two-step login method that this app doesn't support. Use a recovery code in the web vault.",
        ),
      ).toBeTruthy();
      expect(screen.getByLabelText("Master password")).toBeTruthy();
      expect(state().forgetLogIn).toHaveBeenCalledTimes(1);
    });

    it("leaves the step when another account is chosen", async () => {
      state().unlockWithPassword.mockRejectedValueOnce(new TwoStepRequiredError([0], {}));
      render(<LockScreen />);
      await enter("master");
      await screen.findByLabelText("Verification code");
      act(() => appStore.setState({ account: fakeAccount("u2") }));
      expect(screen.getByLabelText("Master password")).toBeTruthy();
      expect(state().forgetLogIn).toHaveBeenCalledTimes(1);
    });
  });
});
