// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appStore, resetAppStore } from "../app_state/test/standInStore";

const api = vi.hoisted(() => {
  class TwoStepRequiredError extends Error {
    constructor(
      readonly providers: number[],
      readonly providerData: Record<string, unknown> = {},
    ) {
      super("Two-step login required");
    }
  }
  class ConnectionError extends Error {
    constructor(
      readonly summary: string,
      readonly detail: string,
    ) {
      super(`${summary}\n${detail}`);
    }
  }
  return {
    TwoStepRequiredError,
    ConnectionError,
    serverUrl: "http://127.0.0.1:8087",
    sendCode: vi.fn(async () => {}),
    fetchKdfConfig: vi.fn(async () => ({ kdf: 0, kdfIterations: 600000 })),
    deriveLoginKeys: vi.fn(async () => ({ masterKey: new Uint8Array(32), serverHash: "server-hash", localHash: "local-hash" })),
    loginWithPassword: vi.fn(),
  };
});
vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../server_api", () => ({
  APP_NAME: "Quillock",
  TwoStepRequiredError: api.TwoStepRequiredError,
  ConnectionError: api.ConnectionError,
  apiSendEmailLoginCode: api.sendCode,
  getServerUrl: () => api.serverUrl,
  setServerUrl: () => {},
  serverUrlProblem: () => null,
  travelsUnencrypted: () => false,
  normalizeServerUrl: (text: string) => text,
  hasBuiltInServerUrl: () => false,
}));
vi.mock("../account_flows", async () => ({
  kdfWeakening: (await vi.importActual<typeof import("../account_flows/kdfSettings")>("../account_flows/kdfSettings")).kdfWeakening,
  fetchKdfConfig: api.fetchKdfConfig,
  deriveLoginKeys: api.deriveLoginKeys,
  loginWithPassword: api.loginWithPassword,
}));

import { createLogInActions } from "../app_state/logIn";
import { LoginScreen } from "./LoginScreen";
import { isValidEmail } from "../ui_foundation/emailAddress";
import { codeToken, emailProviderAddress, preferredProvider, supportedProviders } from "./loginSteps";

const RESULT = { account: { userId: "u1" }, userKey: {} };

beforeEach(() => {
  // The store's own login steps, over the stand-in key flows and server client above.
  resetAppStore((store) => createLogInActions(store.getState().completeLogin));
  localStorage.clear();
  api.serverUrl = "http://127.0.0.1:8087";
  api.loginWithPassword.mockReset().mockResolvedValue(RESULT);
  api.sendCode.mockClear();
  api.deriveLoginKeys.mockClear();
});
afterEach(cleanup);

function renderLogin(state?: unknown) {
  return render(
    <MemoryRouter initialEntries={[{ pathname: "/login", state }]}>
      <Routes>
        <Route path="/login" element={<LoginScreen />} />
        <Route path="/vault" element={<p>vault screen</p>} />
        <Route path="/hint" element={<p>hint screen</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

async function toPasswordStep(email = "Ada@Example.com") {
  type("Email address", email);
  press("Continue");
  await screen.findByText("Enter your master password");
}

async function toTwoStep(providers: number[], data: Record<string, unknown> = {}) {
  api.loginWithPassword.mockRejectedValueOnce(new api.TwoStepRequiredError(providers, data));
  await toPasswordStep();
  type("Master password", "correct horse");
  press("Log in with master password");
}

describe("login step rules", () => {
  it.each([
    ["a@b.c", true],
    ["  ada@example.com  ", true],
    ["ada@example", false],
    ["ada example@x.com", false],
    ["@example.com", false],
    ["", false],
  ])("e-mail %j valid: %s", (email, valid) => expect(isValidEmail(email)).toBe(valid));

  it.each([
    [[0, 1], 0],
    [[1, 0], 0],
    [[1, 3], 3],
    [[1], 1],
    [[7, 2, 4], null],
    [[], null],
  ])("offered %j: asks for %s", (offered, chosen) => expect(preferredProvider(offered)).toBe(chosen));

  it("keeps the server's order among the supported methods", () => {
    expect(supportedProviders([1, 7, 0, 2])).toEqual([1, 0]);
  });

  it.each([
    [{ "1": { Email: "a***@x.com" } }, "a***@x.com"],
    [{ "1": { email: "b***@x.com" } }, "b***@x.com"],
    [{ "1": null }, null],
    [{}, null],
  ])("e-mail provider address of %j", (data, address) => expect(emailProviderAddress(data)).toBe(address));

  it("removes every white space from a code", () => expect(codeToken(" 123 456\n")).toBe("123456"));
});

describe("LoginScreen", () => {
  it("checks the server address and the e-mail before going on", async () => {
    api.serverUrl = "";
    renderLogin();
    type("Email address", "ada@example.com");
    press("Continue");
    expect(screen.getByText("Please set your server URL first.")).toBeTruthy();
    api.serverUrl = "http://127.0.0.1:8087";
    type("Email address", "ada@example");
    press("Continue");
    expect(screen.getByText("Please enter a valid email address.")).toBeTruthy();
  });

  it("remembers the e-mail only while ticked, removing it at Continue", async () => {
    localStorage.setItem("qk.rememberedEmail", "old@example.com");
    renderLogin();
    expect((screen.getByLabelText("Email address") as HTMLInputElement).value).toBe("old@example.com");
    fireEvent.click(screen.getByLabelText("Remember email"));
    press("Continue");
    await screen.findByText("Enter your master password");
    expect(localStorage.getItem("qk.rememberedEmail")).toBeNull();
  });

  it("opened where the focus fell to the page, as after a log-out from the lock screen, gives it to the e-mail", () => {
    localStorage.setItem("qk.rememberedEmail", "old@example.com");
    renderLogin();
    expect(document.activeElement).toBe(screen.getByLabelText("Email address"));
    cleanup();
    // A focus the user put elsewhere stays there.
    const elsewhere = document.body.appendChild(document.createElement("button"));
    elsewhere.focus();
    renderLogin();
    expect(document.activeElement).toBe(elsewhere);
    elsewhere.remove();
  });

  it("adding an account starts empty with Remember email ticked", () => {
    localStorage.setItem("qk.rememberedEmail", "old@example.com");
    appStore.setState({ addingAccount: true });
    renderLogin();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Add account");
    expect((screen.getByLabelText("Email address") as HTMLInputElement).value).toBe("");
    expect((screen.getByLabelText("Remember email") as HTMLInputElement).checked).toBe(true);
    press("Cancel");
    expect(appStore.getState().cancelAddAccount).toHaveBeenCalled();
  });

  it("logs in with the prepared keys and hands the result to the store", async () => {
    renderLogin({ email: "new@example.com" });
    expect((screen.getByLabelText("Email address") as HTMLInputElement).value).toBe("new@example.com");
    press("Continue");
    await screen.findByText("Enter your master password");
    press("Log in with master password");
    expect(screen.getByText("Master password is required.")).toBeTruthy();
    type("Master password", "correct horse");
    press("Log in with master password");
    await screen.findByText("vault screen");
    expect(api.fetchKdfConfig).toHaveBeenCalledWith("new@example.com", api.serverUrl);
    expect(api.loginWithPassword).toHaveBeenCalledWith(
      "http://127.0.0.1:8087",
      "new@example.com",
      expect.objectContaining({ serverHash: "server-hash", kdf: { kdf: 0, kdfIterations: 600000 } }),
      undefined,
    );
    expect(appStore.getState().completeLogin).toHaveBeenCalledWith(RESULT);
  });

  it("ignores a second submission while logging in", async () => {
    let finish!: (value: unknown) => void;
    api.loginWithPassword.mockReturnValueOnce(new Promise((ok) => (finish = ok)));
    renderLogin();
    await toPasswordStep();
    type("Master password", "correct horse");
    const form = screen.getByLabelText("Master password").closest("form")!;
    fireEvent.submit(form);
    fireEvent.submit(form);
    await waitFor(() => expect(api.loginWithPassword).toHaveBeenCalledTimes(1));
    expect(screen.getByRole("button", { name: "Logging in…" })).toBeTruthy();
    await act(async () => finish(RESULT));
    expect(api.deriveLoginKeys).toHaveBeenCalledTimes(1);
  });

  it("shows the server's message, or Login failed", async () => {
    renderLogin();
    await toPasswordStep();
    type("Master password", "wrong");
    api.loginWithPassword.mockRejectedValueOnce(new Error("Username or password is incorrect. Try again"));
    press("Log in with master password");
    expect(await screen.findByText("Username or password is incorrect. Try again")).toBeTruthy();
    api.loginWithPassword.mockRejectedValueOnce(new Error(""));
    press("Log in with master password");
    expect(await screen.findByText("Login failed")).toBeTruthy();
  });

  it("selects a refused password for retyping, in the field that keeps the focus", async () => {
    renderLogin();
    await toPasswordStep();
    type("Master password", "not the password");
    const field = screen.getByLabelText("Master password") as HTMLInputElement;
    field.setSelectionRange(16, 16);
    api.loginWithPassword.mockRejectedValueOnce(new Error("Username or password is incorrect. Try again"));
    press("Log in with master password");
    await screen.findByText("Username or password is incorrect. Try again");
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 16]);
  });

  it("tells a server that cannot be used apart from the password, which it leaves as typed", async () => {
    renderLogin();
    await toPasswordStep();
    type("Master password", "correct horse");
    const summary =
      "The server https://vault.lan has a certificate that is not trusted: it is self-signed. Quillock trusts only the public root certificates built into it.";
    const detail =
      "error sending request for url (https://vault.lan/identity/accounts/prelogin): SSL certificate problem: self-signed certificate";
    api.loginWithPassword.mockRejectedValueOnce(new api.ConnectionError(summary, detail));
    press("Log in with master password");
    const shown = await screen.findByRole("alert");
    expect(shown.textContent).toBe(summary + detail);
    expect(shown.closest("form")!.firstElementChild).toBe(shown);
    // The field is not marked wrong and keeps the password; a retry starts without the earlier problem.
    const field = screen.getByLabelText("Master password") as HTMLInputElement;
    expect(field.getAttribute("aria-invalid")).not.toBe("true");
    expect(field.value).toBe("correct horse");
    expect(document.activeElement).toBe(field);
    api.loginWithPassword.mockRejectedValueOnce(new Error("Username or password is incorrect. Try again"));
    press("Log in with master password");
    await screen.findByText("Username or password is incorrect. Try again");
    expect(field.getAttribute("aria-invalid")).toBe("true");
    expect(screen.getAllByRole("alert").map((alert) => alert.textContent)).toEqual(["Username or password is incorrect. Try again"]);
  });

  it("with only Email offered sends the code at once", async () => {
    renderLogin();
    await toTwoStep([1], { "1": { Email: "a***@example.com" } });
    expect(await screen.findByText("Enter the code sent to a***@example.com.")).toBeTruthy();
    await waitFor(() => expect(api.sendCode).toHaveBeenCalledWith("ada@example.com", "server-hash"));
    expect(appStore.getState().toast).toHaveBeenCalledWith("Verification email sent");
    expect(screen.queryByRole("button", { name: "Use another two-step login method" })).toBeNull();
  });

  it("with Email and Authenticator asks for the app's code and lists both in the server's order", async () => {
    renderLogin();
    await toTwoStep([1, 0]);
    expect(await screen.findByRole("heading", { name: "Authenticator app" })).toBeTruthy();
    expect(api.sendCode).not.toHaveBeenCalled();
    press("Use another two-step login method");
    const options = screen.getAllByRole("button").filter((button) => button.closest('[role="dialog"]') && button.textContent !== "");
    expect(options.map((option) => option.querySelector(".font-bold")?.textContent).filter(Boolean)).toEqual([
      "Email",
      "Authenticator app",
    ]);
    fireEvent.click(screen.getByText("Email"));
    await waitFor(() => expect(api.sendCode).toHaveBeenCalledTimes(1));
    expect(screen.getByRole("heading", { name: "Email" })).toBeTruthy();
  });

  it("refuses an account whose methods are all unsupported", async () => {
    renderLogin();
    await toTwoStep([7]);
    expect(
      await screen.findByText(
        "Your account uses a two-step login method that this app doesn't support. Use a recovery code in the web vault.",
      ),
    ).toBeTruthy();
    expect(screen.getByText("Enter your master password")).toBeTruthy();
  });

  it("sends the code without white space, and says a renewed demand is a wrong code", async () => {
    renderLogin();
    await toTwoStep([0]);
    await screen.findByRole("heading", { name: "Authenticator app" });
    type("Verification code", " 123 456 ");
    fireEvent.click(screen.getByLabelText("Remember me"));
    api.loginWithPassword.mockRejectedValueOnce(new api.TwoStepRequiredError([0]));
    press("Continue");
    expect(await screen.findByText("Invalid verification code")).toBeTruthy();
    expect(api.loginWithPassword).toHaveBeenLastCalledWith("http://127.0.0.1:8087", "Ada@Example.com", expect.anything(), {
      provider: 0,
      token: "123456",
      remember: true,
    });
    api.loginWithPassword.mockRejectedValueOnce(new Error("Invalid TOTP code! Server time: 10:00"));
    press("Continue");
    expect(await screen.findByText("Invalid TOTP code! Server time: 10:00")).toBeTruthy();
    press("Continue");
    await screen.findByText("vault screen");
  });

  it("Cancel on the code step keeps the password; a different account drops the keys", async () => {
    renderLogin();
    await toTwoStep([0]);
    await screen.findByRole("heading", { name: "Authenticator app" });
    press("Cancel");
    expect((screen.getByLabelText("Master password") as HTMLInputElement).value).toBe("correct horse");
    press("Use a different account");
    expect(screen.getByLabelText("Email address")).toBeTruthy();
    await toPasswordStep("grace@example.com");
    expect((screen.getByLabelText("Master password") as HTMLInputElement).value).toBe("");
    type("Master password", "another one");
    press("Log in with master password");
    await screen.findByText("vault screen");
    expect(api.deriveLoginKeys).toHaveBeenLastCalledWith("grace@example.com", "another one", expect.anything());
  });

  it("carries the typed e-mail to the hint screen", async () => {
    renderLogin();
    await toPasswordStep();
    fireEvent.click(screen.getByText("Get master password hint"));
    expect(await screen.findByText("hint screen")).toBeTruthy();
  });
});
