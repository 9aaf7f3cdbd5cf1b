// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appStore, fakeAccount, realAccountSecurity, resetAppStore } from "../app_state/test/standInStore";

vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../account_flows", () => ({ verifyMasterPassword: async (_account: unknown, password: string) => password === "right password" }));

import { requestMasterPassword, RepromptHost } from "./reprompt";

interface Fiber {
  child: Fiber | null;
  sibling: Fiber | null;
  memoizedState: unknown;
}

/** Every string held in the hook state of the components under `container`. */
function heldStrings(container: HTMLElement): string[] {
  const rootKey = Object.keys(container).find((key) => key.startsWith("__reactContainer$"))!;
  const found: string[] = [];
  const visit = (fiber: Fiber | null) => {
    for (let node = fiber; node; node = node.sibling) {
      for (let hook = node.memoizedState as { memoizedState?: unknown; next?: unknown } | null; hook;) {
        if (typeof hook !== "object" || !("next" in hook)) break;
        if (typeof hook.memoizedState === "string") found.push(hook.memoizedState);
        hook = hook.next as typeof hook;
      }
      visit(node.child);
    }
  };
  // The root's current tree: the fiber stored on the container may be the other of the pair by now.
  const hostRoot = (container as unknown as Record<string, { stateNode: { current: Fiber } }>)[rootKey];
  visit(hostRoot.stateNode.current);
  return found;
}

beforeEach(() => {
  resetAppStore(realAccountSecurity, { status: "unlocked", account: fakeAccount("u1") });
});
afterEach(cleanup);

const type = (value: string) => fireEvent.change(screen.getByLabelText("Master password"), { target: { value } });

describe("the master-password re-prompt forgets what was typed", () => {
  it.each([
    ["it is answered", () => fireEvent.submit(screen.getByLabelText("Master password").closest("form")!), "right password"],
    ["it is cancelled", () => fireEvent.click(screen.getByRole("button", { name: "Cancel" })), "typed but cancelled"],
    ["the vault locks", () => act(() => appStore.setState({ status: "locked" })), "typed before the lock"],
  ])("once %s", async (_case, close, typed) => {
    const { container } = render(
      <MemoryRouter>
        <RepromptHost />
      </MemoryRouter>,
    );
    act(() => void requestMasterPassword());
    type(typed);
    expect(heldStrings(container)).toContain(typed);
    close();
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(heldStrings(container)).not.toContain(typed);
  });
});
