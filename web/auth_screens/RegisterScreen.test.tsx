// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appStore, realAccountSecurity, resetAppStore } from "../app_state/test/standInStore";

const api = vi.hoisted(() => ({ register: vi.fn(async () => {}), hint: vi.fn(async () => {}), serverUrl: "http://127.0.0.1:8087" }));
vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../server_api", () => ({
  APP_NAME: "Quillock",
  TwoStepRequiredError: class extends Error {},
  ConnectionError: class extends Error {},
  getServerUrl: () => api.serverUrl,
  setServerUrl: (text: string) => (api.serverUrl = text),
  serverUrlProblem: () => null,
  travelsUnencrypted: () => false,
  normalizeServerUrl: (text: string) => text,
  hasBuiltInServerUrl: () => false,
  apiPasswordHint: api.hint,
}));
vi.mock("../account_flows", () => ({ registerAccount: api.register }));

import { ConfirmHost } from "../ui_foundation/confirmDialog";
import { LoginScreen } from "./LoginScreen";
import { PasswordHintScreen } from "./PasswordHintScreen";
import { registrationErrors, RegisterScreen } from "./RegisterScreen";

beforeEach(() => {
  resetAppStore(realAccountSecurity);
  localStorage.clear();
  api.serverUrl = "http://127.0.0.1:8087";
  api.register.mockClear();
  api.hint.mockReset().mockResolvedValue(undefined);
});
afterEach(cleanup);

function LoginProbe() {
  const state = useLocation().state as { email?: string } | null;
  return <p>login with {state?.email}</p>;
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const STRONG = "Tr0ub4dor&3-horse-staple";

describe("registration checks", () => {
  const form = { email: "ada@example.com", password: "123456789012", confirmation: "123456789012", hint: "" };
  it.each([
    [{}, "", "Please set your server URL first."],
    [{ email: "ada@example" }, "x", "Please enter a valid email address."],
    [{ password: "12345678901", confirmation: "12345678901" }, "x", "Master password must be at least 12 characters long."],
    [{}, "x", null],
    [{ confirmation: "123456789013" }, "x", "Master password confirmation does not match."],
    [{ hint: "123456789012" }, "x", "Your password hint cannot be the same as your password."],
  ])("%j on server %j -> %s", (patch, server, error) => {
    expect(Object.values(registrationErrors({ ...form, ...patch }, server))[0] ?? null).toBe(error);
  });
});

describe("RegisterScreen", () => {
  function renderRegister() {
    return render(
      <MemoryRouter initialEntries={["/login", "/register"]} initialIndex={1}>
        <Routes>
          <Route path="/register" element={<RegisterScreen />} />
          <Route path="/login" element={<LoginProbe />} />
        </Routes>
        <ConfirmHost />
      </MemoryRouter>,
    );
  }

  function fill(password: string, hint = "") {
    type("Email address", " Ada@Example.com ");
    type("Master password", password);
    type("Confirm master password", password);
    type("Master password hint (optional)", hint);
  }

  it("asks before a weak password and leaves the form as it was when declined", async () => {
    renderRegister();
    fill("aaaaaaaaaaaa");
    expect(screen.getByTestId("strength-bar").style.width).toBe("20%");
    fireEvent.click(screen.getByRole("button", { name: "Create account" }));
    await screen.findByRole("dialog");
    expect(screen.getByRole("dialog").textContent).toContain("Weak master password");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await act(async () => {});
    expect(api.register).not.toHaveBeenCalled();
    expect(screen.queryByRole("alert")).toBeNull();
    expect((screen.getByLabelText("Master password") as HTMLInputElement).value).toBe("aaaaaaaaaaaa");
  });

  it("opens on the e-mail field and reports every refused field beside it, the first one focused", async () => {
    renderRegister();
    expect(document.activeElement).toBe(screen.getByLabelText("Email address"));
    type("Email address", "ada@example.com");
    type("Master password", "short");
    type("Confirm master password", "different");
    fireEvent.click(screen.getByRole("button", { name: "Create account" }));
    const messages = await screen.findAllByRole("alert");
    expect(messages.map((message) => message.textContent)).toEqual([
      "Master password must be at least 12 characters long.",
      "Master password confirmation does not match.",
    ]);
    // Each message sits in its own field's frame, right under the field.
    expect(messages[0].parentElement!.contains(screen.getByLabelText("Master password"))).toBe(true);
    expect(messages[1].parentElement!.contains(screen.getByLabelText("Confirm master password"))).toBe(true);
    expect(document.activeElement).toBe(screen.getByLabelText("Master password"));
    expect(api.register).not.toHaveBeenCalled();
  });

  it("refuses a hint equal to the password before asking about its strength", async () => {
    renderRegister();
    fill("aaaaaaaaaaaa", "aaaaaaaaaaaa");
    fireEvent.click(screen.getByRole("button", { name: "Create account" }));
    expect(await screen.findByText("Your password hint cannot be the same as your password.")).toBeTruthy();
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("drops an earlier error once the checks pass, also while the weak-password question is open", async () => {
    renderRegister();
    fill("aaaaaaaaaaaa", "aaaaaaaaaaaa");
    fireEvent.click(screen.getByRole("button", { name: "Create account" }));
    await screen.findByText("Your password hint cannot be the same as your password.");
    type("Master password hint (optional)", "a hint");
    fireEvent.click(screen.getByRole("button", { name: "Create account" }));
    await screen.findByRole("dialog");
    expect(screen.queryByText("Your password hint cannot be the same as your password.")).toBeNull();
  });

  it("registers with the chosen key derivation and opens the login with the new e-mail", async () => {
    renderRegister();
    fill(STRONG);
    fireEvent.change(screen.getByLabelText("Key derivation function"), { target: { value: "argon2" } });
    fireEvent.click(screen.getByRole("button", { name: "Create account" }));
    expect(await screen.findByText("login with Ada@Example.com")).toBeTruthy();
    expect(api.register).toHaveBeenCalledWith({
      email: "Ada@Example.com",
      name: "",
      password: STRONG,
      hint: "",
      kdf: { kdf: 1, kdfIterations: 3, kdfMemory: 64, kdfParallelism: 4 },
    });
    expect(appStore.getState().toast).toHaveBeenCalledWith("Your new account has been created! You may now log in.");
    expect(localStorage.getItem("qk.rememberedEmail")).toBe("Ada@Example.com");
  });

  it("shows the server's refusal in a danger callout", async () => {
    api.register.mockRejectedValueOnce(new Error("Registration not allowed or user already exists"));
    renderRegister();
    fill(STRONG);
    fireEvent.click(screen.getByRole("button", { name: "Create account" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Registration not allowed or user already exists");
    // The pressed button went dead while busy: the refusal holds the focus, not the page.
    expect(document.activeElement!.contains(screen.getByRole("alert"))).toBe(true);
  });
});

describe("the refusal for want of a server", () => {
  it.each([
    [
      "the login",
      "/login",
      () => fireEvent.change(screen.getByLabelText("Email address"), { target: { value: "ada@example.com" } }),
      "Continue",
    ],
    ["the registration", "/register", () => {}, "Create account"],
  ])("on %s goes once an address is set in the picker", async (_case, path, fillIn, submit) => {
    api.serverUrl = "";
    render(
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/login" element={<LoginScreen />} />
          <Route path="/register" element={<RegisterScreen />} />
        </Routes>
      </MemoryRouter>,
    );
    fillIn();
    fireEvent.click(screen.getByRole("button", { name: submit }));
    expect(await screen.findByText("Please set your server URL first.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Set your server URL/ }));
    fireEvent.change(await screen.findByLabelText("Server URL"), { target: { value: "https://vault.example.com" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(screen.queryByText("Please set your server URL first.")).toBeNull();
  });
});

describe("PasswordHintScreen", () => {
  function renderHint(state?: unknown) {
    return render(
      <MemoryRouter initialEntries={["/login", { pathname: "/hint", state }]} initialIndex={1}>
        <Routes>
          <Route path="/hint" element={<PasswordHintScreen />} />
          <Route path="/login" element={<p>login</p>} />
        </Routes>
      </MemoryRouter>,
    );
  }

  it("takes the e-mail from the login screen and goes back after sending", async () => {
    renderHint({ email: "ada@example.com" });
    expect((screen.getByLabelText("Email address") as HTMLInputElement).value).toBe("ada@example.com");
    fireEvent.click(screen.getByRole("button", { name: "Submit" }));
    expect(await screen.findByText("login")).toBeTruthy();
    expect(api.hint).toHaveBeenCalledWith("ada@example.com");
    expect(appStore.getState().toast).toHaveBeenCalledWith("We've sent you an email with your master password hint.");
  });

  it("shows the server's answer and stays", async () => {
    localStorage.setItem("qk.rememberedEmail", "grace@example.com");
    api.hint.mockRejectedValueOnce(new Error("This server is not configured to provide password hints."));
    renderHint();
    expect((screen.getByLabelText("Email address") as HTMLInputElement).value).toBe("grace@example.com");
    fireEvent.click(screen.getByRole("button", { name: "Submit" }));
    await waitFor(() => expect(screen.getByText("This server is not configured to provide password hints.")).toBeTruthy());
  });
});
