// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { type ReactNode, useState } from "react";
import { createMemoryRouter, Link, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appStore, fakeAccount, hostServices, resetAppStore, summaryOf } from "../app_state/test/standInStore";

vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());

import { requestClose, requestLock, UnsavedChangesGuard } from "./UnsavedChangesGuard";
import { useAppState } from "./useAppState";

// The address the form's own Save goes to next, or null when refused.
const saved = vi.fn(async (): Promise<string | null> => "/saved");

function EditForm() {
  const [text, setText] = useState("");
  return (
    <>
      <UnsavedChangesGuard unsaved={() => text !== ""} onSave={saved} pageKeys={["q"]} />
      <input aria-label="Notes" value={text} onChange={(event) => setText(event.target.value)} />
      <Link to="/send">Send</Link>
    </>
  );
}

// As the root does: a vault that is not unlocked shows the lock screen in place of every route.
function Unlocked({ children }: { children: ReactNode }) {
  return useAppState((state) => state.status) === "unlocked" ? children : <p>lock screen</p>;
}

function renderForm({ lockScreen = false, at = "/edit" } = {}) {
  const routes = [
    { path: "/edit", element: <EditForm /> },
    { path: "/send", element: <p>send list</p> },
    { path: "/saved", element: <p>saved item</p> },
  ];
  const router = createMemoryRouter(
    lockScreen ? routes.map((route) => ({ ...route, element: <Unlocked>{route.element}</Unlocked> })) : routes,
    { initialEntries: [at] },
  );
  render(<RouterProvider router={router} />);
  return router;
}

const owner = fakeAccount("u1");

beforeEach(() => {
  resetAppStore();
  appStore.setState({ status: "unlocked", account: owner, accounts: [summaryOf(owner)] });
  saved.mockClear().mockResolvedValue("/saved");
});
afterEach(cleanup);

const leave = () => act(() => fireEvent.click(screen.getByRole("link", { name: "Send" })));
const typeNotes = () => fireEvent.change(screen.getByLabelText("Notes"), { target: { value: "typed secret" } });

describe("UnsavedChangesGuard", () => {
  it("lets an unchanged form go without a question", async () => {
    renderForm();
    await leave();
    expect(screen.getByText("send list")).toBeTruthy();
  });

  it.each([
    ["Stay", false, 0],
    ["Discard", true, 0],
    ["Save", true, 1],
  ])("asks before a changed form is left; %s leaves: %s", async (answer, left, saves) => {
    renderForm();
    typeNotes();
    await leave();
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent).toContain("Unsaved changes");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: answer })));
    expect(saved).toHaveBeenCalledTimes(saves);
    expect(!!screen.queryByText("send list")).toBe(left);
    if (!left) expect((screen.getByLabelText("Notes") as HTMLInputElement).value).toBe("typed secret");
  });

  it("stays when the save is refused", async () => {
    saved.mockResolvedValue(null);
    renderForm();
    typeNotes();
    await leave();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save" })));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.queryByText("send list")).toBeNull();
  });

  it.each([
    // the address the changed form goes to from /edit?type=1&q=a → whether that leaves the form (and so asks)
    ["/edit?type=1&q=ab", false],
    ["/edit?type=1", false],
    ["/edit?q=a&type=1", false],
    ["/edit?type=3&q=a", true],
    ["/edit?type=1&q=a&clone=x", true],
    ["/send?q=a", true],
  ])("a changed form going to %s asks: %s", async (to, asks) => {
    const router = renderForm({ at: "/edit?type=1&q=a" });
    typeNotes();
    await act(() => router.navigate(to, { replace: true }));
    expect(!!screen.queryByRole("dialog")).toBe(asks);
    expect(router.state.location.pathname + router.state.location.search).toBe(asks ? "/edit?type=1&q=a" : to);
  });

  it("asks nothing once the vault is no longer unlocked", async () => {
    renderForm();
    typeNotes();
    act(() => appStore.setState({ status: "locked" }));
    await leave();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByText("send list")).toBeTruthy();
  });
});

describe("a lock the user asks for", () => {
  const lockedNow = () => appStore.getState().status === "locked";

  it("locks an unchanged form at once", () => {
    renderForm();
    act(() => requestLock());
    expect(lockedNow()).toBe(true);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    ["Stay", false, 0, "/edit"],
    ["Discard and lock", true, 0, "/edit"],
    ["Save and lock", true, 1, "/saved"],
  ])("asks first while the form is changed; %s locks: %s", async (answer, locks, saves, path) => {
    const router = renderForm();
    typeNotes();
    act(() => requestLock());
    expect(screen.getByRole("dialog").textContent).toContain("Save them before locking?");
    expect(lockedNow()).toBe(false);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: answer })));
    expect(lockedNow()).toBe(locks);
    expect(saved).toHaveBeenCalledTimes(saves);
    // Saved, the unlock shows where the form's own Save leads.
    expect(router.state.location.pathname).toBe(path);
    if (!locks) expect((screen.getByLabelText("Notes") as HTMLInputElement).value).toBe("typed secret");
  });

  it("stays unlocked when the save is refused", async () => {
    saved.mockResolvedValue(null);
    renderForm();
    typeNotes();
    act(() => requestLock());
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save and lock" })));
    expect(lockedNow()).toBe(false);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    ["a time-out locks a changed form", true, true, () => appStore.getState().lock()],
    ["a time-out locks an unchanged form", false, false, () => appStore.getState().lock()],
    ["the user discards and locks", false, true, () => fireEvent.click(screen.getByRole("button", { name: "Discard and lock" }))],
  ])("after %s, the store is told the changes were discarded: %s", async (_case, told, changed, lock) => {
    renderForm({ lockScreen: true });
    if (changed) typeNotes();
    if (_case.startsWith("the user")) act(() => requestLock());
    await act(async () => lock());
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByText("lock screen")).toBeTruthy();
    expect(appStore.getState().noteDiscardedAtLock.mock.calls).toEqual(told ? [[owner.userId]] : []);
  });
});

describe("the window's close button", () => {
  const answers = () => hostServices.answerClose.mock.calls.map(([close]) => close);

  it("lets the window close at once with no form, or an unchanged one", () => {
    act(() => requestClose());
    renderForm();
    act(() => requestClose());
    expect(answers()).toEqual([true, true]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    ["Stay", [false], 0],
    ["Discard and close", [false, true], 0],
    ["Save and close", [false, true], 1],
  ])("asks first while the form is changed; %s answers the host %j", async (answer, told, saves) => {
    renderForm();
    typeNotes();
    act(() => requestClose());
    expect(screen.getByRole("dialog").textContent).toContain("Save them before closing the window?");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: answer })));
    expect(answers()).toEqual(told);
    expect(saved).toHaveBeenCalledTimes(saves);
    expect(appStore.getState().status).toBe("unlocked");
  });

  it("keeps the window when the save is refused", async () => {
    saved.mockResolvedValue(null);
    renderForm();
    typeNotes();
    act(() => requestClose());
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save and close" })));
    expect(answers()).toEqual([false]);
    expect((screen.getByLabelText("Notes") as HTMLInputElement).value).toBe("typed secret");
  });
});
