// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { createMemoryRouter, Link, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createFakeAppStore, type FakeAppStore } from "./test/fakeAppStore";

const stores = vi.hoisted(() => ({ current: null as unknown as FakeAppStore }));
vi.mock("../app_state", () => ({
  get appStore() {
    return stores.current;
  },
}));

import { UnsavedChangesGuard } from "./UnsavedChangesGuard";

const saved = vi.fn(async () => true);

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

function renderForm(at = "/edit") {
  const router = createMemoryRouter(
    [
      { path: "/edit", element: <EditForm /> },
      { path: "/send", element: <p>send list</p> },
    ],
    { initialEntries: [at] },
  );
  render(<RouterProvider router={router} />);
  return router;
}

beforeEach(() => {
  stores.current = createFakeAppStore();
  stores.current.setState({ status: "unlocked" });
  saved.mockClear().mockResolvedValue(true);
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
    saved.mockResolvedValue(false);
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
    const router = renderForm("/edit?type=1&q=a");
    typeNotes();
    await act(() => router.navigate(to, { replace: true }));
    expect(!!screen.queryByRole("dialog")).toBe(asks);
    expect(router.state.location.pathname + router.state.location.search).toBe(asks ? "/edit?type=1&q=a" : to);
  });

  it("asks nothing once the vault is no longer unlocked", async () => {
    renderForm();
    typeNotes();
    act(() => stores.current.setState({ status: "locked" }));
    await leave();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByText("send list")).toBeTruthy();
  });
});
