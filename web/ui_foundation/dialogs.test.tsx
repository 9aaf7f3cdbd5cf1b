// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appStore, fakeAccount, realAccountSecurity, resetAppStore, type StandInState } from "../app_state/test/standInStore";

const verify = vi.hoisted(() => vi.fn(async (_account: unknown, password: string) => password === "right password"));
vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../account_flows", () => ({ verifyMasterPassword: verify }));

import { ConfirmHost, confirmDialog } from "./confirmDialog";
import { clearRepromptCache, ensureReprompt, REPROMPT_MEMORY_MS, requestMasterPassword, RepromptHost } from "./reprompt";
import { Toaster } from "./Toaster";

const protectedItem = (id: string, reprompt: 0 | 1 = 1) => ({ id, reprompt }) as never;

beforeEach(() => {
  resetAppStore(realAccountSecurity, { status: "unlocked", account: fakeAccount("u1") });
  verify.mockClear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// The hosts stand beside the routes, as the root mounts them; the router is returned to change the screen.
function renderHosts() {
  const hosts = (
    <>
      <Toaster />
      <ConfirmHost />
      <RepromptHost />
    </>
  );
  const router = createMemoryRouter([{ path: "*", element: hosts }], { initialEntries: ["/vault"] });
  render(<RouterProvider router={router} />);
  return router;
}

describe("confirmDialog", () => {
  it("with only a title shows no body, Cancel and Yes, and Escape answers no", async () => {
    renderHosts();
    let answer: Promise<boolean>;
    act(() => void (answer = confirmDialog({ title: "Log out" })));
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent).toBe("Log outCancelYes");
    fireEvent.keyDown(window, { key: "Escape" });
    await expect(answer!).resolves.toBe(false);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    ["the confirming button", () => screen.getByRole("button", { name: "Delete" }), true],
    ["Cancel", () => screen.getByRole("button", { name: "Cancel" }), false],
    ["Close", () => screen.getByRole("button", { name: "Close" }), false],
    ["the backdrop", () => screen.getByTestId("modal-backdrop"), false],
  ])("answers through %s", async (_name, target, expected) => {
    renderHosts();
    let answer: Promise<boolean>;
    act(() => void (answer = confirmDialog({ title: "Delete item", body: "Really?", confirmLabel: "Delete", danger: true })));
    fireEvent.click(target());
    await expect(answer!).resolves.toBe(expected);
  });

  it.each([
    ["a plain question", "Log out", { title: "Log out", confirmLabel: "Log out" }],
    ["a deletion", "Cancel", { title: "Delete item", confirmLabel: "Delete", danger: true }],
    ["an accepted risk", "Cancel", { title: "Weak master password", confirmLabel: "Yes, continue", risky: true }],
  ])("%s takes the focus on %s, so Enter answers with it", (_case, focused, options) => {
    renderHosts();
    act(() => void confirmDialog(options));
    expect(document.activeElement?.textContent).toBe(focused);
  });

  it("draws a danger confirmation as a solid danger button", () => {
    renderHosts();
    act(() => void confirmDialog({ title: "Delete item", confirmLabel: "Delete", danger: true }));
    expect(screen.getByRole("button", { name: "Delete" }).className).toContain("!bg-danger");
  });

  it.each<[string, Partial<StandInState>]>([
    ["the vault locks", { status: "locked" }],
    ["the account logs out", { status: "loggedOut", account: null }],
    ["another account becomes active", { account: fakeAccount("u2") }],
  ])("answers no when %s", async (_name, change) => {
    renderHosts();
    let answer: Promise<boolean>;
    act(() => void (answer = confirmDialog({ title: "Log out" })));
    act(() => appStore.setState(change));
    await expect(answer!).resolves.toBe(false);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("Toaster", () => {
  it("shows toasts oldest first and removes one on a click", () => {
    renderHosts();
    act(() => {
      appStore.getState().toast("Password copied");
      appStore.getState().toast("Sync failed", "error");
    });
    const shown = [screen.getByRole("status"), screen.getByRole("alert")];
    expect(shown.map((toast) => toast.textContent)).toEqual(["Password copied", "Sync failed"]);
    expect(shown[0].compareDocumentPosition(shown[1]) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(shown[1].className).toContain("bg-danger");
    fireEvent.click(shown[0]);
    expect(appStore.getState().dismissToast).toHaveBeenCalledWith(1);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("shows a connection failure's plain summary with the transport's text beneath it", () => {
    renderHosts();
    const detail = "error sending request for url (https://127.0.0.1:1/x): wrong version number";
    act(() => appStore.getState().toast(`Could not reach https://127.0.0.1:1: the server did not answer as https\n${detail}`, "error"));
    const toast = screen.getByRole("alert");
    expect(toast.firstChild?.textContent).toBe("Could not reach https://127.0.0.1:1: the server did not answer as https");
    expect(toast.querySelector("span")?.textContent).toBe(detail);
  });

  it("sits clear of the bottom tab bar below 768 px and lower from it", () => {
    renderHosts();
    const column = document.body.querySelector("[aria-live]")!;
    expect(column.className).toContain("bottom-[calc(5rem+env(safe-area-inset-bottom))]");
    expect(column.className).toContain("md:bottom-[calc(1.5rem+env(safe-area-inset-bottom))]");
    expect(column.className).toContain("pointer-events-none");
  });
});

// Types into the re-prompt and confirms.
function submit(password: string) {
  fireEvent.change(screen.getByLabelText("Master password"), { target: { value: password } });
  fireEvent.click(screen.getByRole("button", { name: "Confirm" }));
}

describe("master-password re-prompt", () => {
  it("stays open on wrong passwords, including an empty one, and answers the right one", async () => {
    renderHosts();
    let answer: Promise<string | null>;
    act(() => void (answer = requestMasterPassword()));
    expect(screen.getByRole("dialog").textContent).toContain("This item is protected. Please verify your master password to continue.");
    expect(document.activeElement).toBe(screen.getByLabelText("Master password"));
    for (const wrong of ["wrong", ""]) {
      submit(wrong);
      expect(await screen.findByText("Invalid master password")).toBeTruthy();
      expect(screen.getByRole("dialog")).toBeTruthy();
    }
    expect(verify).toHaveBeenCalledTimes(2);
    submit("right password");
    await expect(answer!).resolves.toBe("right password");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("ignores a second submission while the check runs", async () => {
    let release!: (ok: boolean) => void;
    verify.mockImplementationOnce(() => new Promise<boolean>((ok) => (release = ok)));
    renderHosts();
    let answer: Promise<string | null>;
    act(() => void (answer = requestMasterPassword("Export vault", "Confirm to export.")));
    fireEvent.change(screen.getByLabelText("Master password"), { target: { value: "right password" } });
    fireEvent.submit(screen.getByLabelText("Master password").closest("form")!);
    fireEvent.submit(screen.getByLabelText("Master password").closest("form")!);
    expect(verify).toHaveBeenCalledTimes(1);
    await act(async () => release(true));
    await expect(answer!).resolves.toBe("right password");
  });

  it("answers null without an active account", async () => {
    appStore.setState({ account: null });
    renderHosts();
    let answer: Promise<string | null>;
    act(() => void (answer = requestMasterPassword()));
    submit("right password");
    await expect(answer!).resolves.toBeNull();
    expect(verify).not.toHaveBeenCalled();
  });

  it("answers cancel when the vault locks while it is open", async () => {
    renderHosts();
    let answer: Promise<string | null>;
    act(() => void (answer = requestMasterPassword()));
    act(() => appStore.setState({ status: "locked" }));
    await expect(answer!).resolves.toBeNull();
  });
});

describe("the re-prompt's one request", () => {
  beforeEach(() => clearRepromptCache());

  it("answers a replaced request as cancelled and the new one as asked", async () => {
    renderHosts();
    let first: Promise<string | null>;
    let second: Promise<string | null>;
    act(() => void (first = requestMasterPassword("Export vault", "First")));
    act(() => void (second = requestMasterPassword("Delete account", "Second")));
    await expect(first!).resolves.toBeNull();
    expect(screen.getByRole("dialog").textContent).toContain("Second");
    submit("right password");
    await expect(second!).resolves.toBe("right password");
  });

  it("is cancelled when its screen is left, so the item it asked for is not confirmed", async () => {
    const router = renderHosts();
    const asked = ensureReprompt(protectedItem("left"));
    await act(async () => {});
    // The list's own query is the same screen.
    await act(() => router.navigate("/vault?q=bank"));
    expect(screen.getByRole("dialog")).toBeTruthy();
    await act(() => router.navigate("/generator"));
    await expect(asked).resolves.toBe(false);
    expect(screen.queryByRole("dialog")).toBeNull();

    const again = ensureReprompt(protectedItem("left"));
    await act(async () => {});
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await expect(again).resolves.toBe(false);
  });

  it.each([
    ["its screen is left", (router: ReturnType<typeof renderHosts>) => router.navigate("/generator"), false],
    ["another request replaces it", () => void requestMasterPassword("Export vault", "Another"), true],
  ])("gives a password checked while %s to no request", async (_case, meanwhile, replacedOpen) => {
    let release!: (ok: boolean) => void;
    verify.mockImplementationOnce(() => new Promise<boolean>((ok) => (release = ok)));
    const router = renderHosts();
    const asked = ensureReprompt(protectedItem("raced"));
    await act(async () => {});
    submit("right password");
    await act(async () => void (await meanwhile(router)));
    await act(async () => release(true));
    await expect(asked).resolves.toBe(false);
    // A replacing request stays open, unanswered.
    expect(screen.queryByText("Another") !== null).toBe(replacedOpen);
  });
});

describe("ensureReprompt", () => {
  beforeEach(() => clearRepromptCache());

  async function confirmWith(password: string | null) {
    await act(async () => {});
    screen.getByRole("dialog");
    if (password === null) fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    else {
      fireEvent.change(screen.getByLabelText("Master password"), { target: { value: password } });
      fireEvent.click(screen.getByRole("button", { name: "Confirm" }));
    }
  }

  it("never asks for an item without re-prompt", async () => {
    renderHosts();
    await expect(ensureReprompt(protectedItem("a", 0))).resolves.toBe(true);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("remembers a confirmed item for five minutes, and forgets it at an inactivity time-out", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    renderHosts();
    const first = ensureReprompt(protectedItem("a"));
    await confirmWith("right password");
    await expect(first).resolves.toBe(true);

    await expect(ensureReprompt(protectedItem("a"))).resolves.toBe(true);
    expect(verify).toHaveBeenCalledTimes(1);

    vi.advanceTimersByTime(REPROMPT_MEMORY_MS - 1);
    await expect(ensureReprompt(protectedItem("a"))).resolves.toBe(true);
    vi.advanceTimersByTime(1);
    const afterExpiry = ensureReprompt(protectedItem("a"));
    await confirmWith("right password");
    await expect(afterExpiry).resolves.toBe(true);
    expect(verify).toHaveBeenCalledTimes(2);

    clearRepromptCache();
    const afterClear = ensureReprompt(protectedItem("a"));
    await confirmWith(null);
    await expect(afterClear).resolves.toBe(false);
  });

  it("forgets every answer when the vault locks", async () => {
    renderHosts();
    const first = ensureReprompt(protectedItem("c"));
    await confirmWith("right password");
    await expect(first).resolves.toBe(true);
    act(() => appStore.setState({ status: "locked" }));
    act(() => appStore.setState({ status: "unlocked" }));
    const afterUnlock = ensureReprompt(protectedItem("c"));
    await confirmWith(null);
    await expect(afterUnlock).resolves.toBe(false);
  });

  it("remembers nothing when cancelled", async () => {
    renderHosts();
    const cancelled = ensureReprompt(protectedItem("b"));
    await confirmWith(null);
    await expect(cancelled).resolves.toBe(false);
    const again = ensureReprompt(protectedItem("b"));
    await confirmWith(null);
    await expect(again).resolves.toBe(false);
  });
});
