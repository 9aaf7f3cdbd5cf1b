// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { type ReactNode, useState } from "react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appStore, resetAppStore } from "../app_state/test/standInStore";

vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());

import { ActionMenu, menuAnchor, menuEntryAfterKey } from "./ActionMenu";
import { Button } from "./Button";
import { Callout } from "./Callout";
import { EmptyState } from "./EmptyState";
import { FormError } from "./FormError";
import { ColoredPassword } from "./ColoredPassword";
import { CopyButton } from "./CopyButton";
import { DialogFooter } from "./DialogFooter";
import { IconButton } from "./IconButton";
import { ListRow } from "./ListRow";
import { Modal } from "./Modal";
import { PasswordInput } from "./PasswordInput";
import { TextInput } from "./TextInput";
import { Toaster } from "./Toaster";

beforeEach(() => {
  resetAppStore();
});
afterEach(cleanup);

function setWidth(width: number) {
  Object.defineProperty(window, "innerWidth", { configurable: true, value: width });
  window.matchMedia = ((query: string) => ({
    matches: query === "(max-width: 767px)" && width <= 767,
    media: query,
    addEventListener() {},
    removeEventListener() {},
  })) as never;
}

describe("a failure's text", () => {
  const summary = "Could not reach https://vault.lan: the server refused the connection";
  const detail = "error sending request for url (https://vault.lan/api/sync): Failed to connect to vault.lan port 443";
  const text = `${summary}\n${detail}`;
  it.each<[string, () => ReactNode]>([
    ["a toast", () => (appStore.getState().toast(text, "error"), (<Toaster />))],
    ["a callout", () => <Callout tone="danger">{text}</Callout>],
    ["a field's error", () => <TextInput label="Address" error={text} />],
    ["a form's error", () => <FormError error={{ message: text }} />],
    ["an empty state", () => <EmptyState title="The vault could not be loaded" body={text} />],
  ])("stands in %s with the transport's text on a line of its own", (_case, holder) => {
    render(<>{holder()}</>);
    const own = screen.getByText(detail);
    expect(own.className).toContain("block");
    expect(own.parentElement!.textContent).toBe(text.replace("\n", ""));
  });
});

describe("Button and IconButton", () => {
  it("a loading button shows the spinner with its label and ignores presses", () => {
    const press = vi.fn();
    render(
      <Button loading onClick={press}>
        Save
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Save" });
    expect((button as HTMLButtonElement).disabled).toBe(true);
    expect(button.querySelector("svg[data-busy]")).not.toBeNull();
    fireEvent.click(button);
    expect(press).not.toHaveBeenCalled();
  });

  it("a Button without a type submits its form, an IconButton never does", () => {
    const submitted = vi.fn((event: Event) => event.preventDefault());
    render(
      <form onSubmit={(event) => submitted(event.nativeEvent)}>
        <IconButton label="Show">i</IconButton>
        <Button>Go</Button>
      </form>,
    );
    const icon = screen.getByRole("button", { name: "Show" });
    expect(icon.getAttribute("type")).toBe("button");
    expect(icon.getAttribute("title")).toBe("Show");
    fireEvent.click(icon);
    expect(submitted).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Go" }));
    expect(submitted).toHaveBeenCalledTimes(1);
  });
});

describe("PasswordInput", () => {
  it("flips between hidden and shown and hands the text to onChange", () => {
    function Field() {
      const [value, setValue] = useState("");
      return <PasswordInput label="Master password" value={value} onChange={setValue} />;
    }
    render(<Field />);
    const input = screen.getByLabelText("Master password") as HTMLInputElement;
    expect(input.type).toBe("password");
    expect(input.autocomplete).toBe("off");
    fireEvent.change(input, { target: { value: "hunter2" } });
    expect(input.value).toBe("hunter2");
    fireEvent.click(screen.getByRole("button", { name: "Show" }));
    expect(input.type).toBe("text");
    fireEvent.click(screen.getByRole("button", { name: "Hide" }));
    expect(input.type).toBe("password");
  });
});

describe("ColoredPassword", () => {
  it("colours digits and every non-ASCII-letter, and leaves ASCII letters plain", () => {
    const { container } = render(<ColoredPassword value="aB3$ é" />);
    const classes = [...container.querySelectorAll("span > span")].map((span) => span.className);
    expect(classes).toEqual(["", "", "text-pw-num", "text-pw-special", "text-pw-special", "text-pw-special"]);
  });

  it("keeps a character above U+FFFF in one span", () => {
    const { container } = render(<ColoredPassword value="a😀" />);
    expect(container.querySelectorAll("span > span")).toHaveLength(2);
  });
});

describe("CopyButton", () => {
  it("is named after its label and copies through the store", () => {
    render(<CopyButton value="s3cret" label="Password" />);
    const button = screen.getByRole("button", { name: "Copy password" });
    expect(button.getAttribute("title")).toBe("Copy password");
    fireEvent.click(button);
    expect(appStore.getState().copy).toHaveBeenCalledWith("s3cret", "Password");
  });
});

describe("ListRow", () => {
  function Where() {
    return <span data-testid="where">{useLocation().pathname}</span>;
  }

  it("activates on Space or Enter on the row itself, not on a button inside it", () => {
    const activate = vi.fn();
    const inner = vi.fn();
    render(
      <MemoryRouter>
        <ListRow title="Item" onClick={activate} end={<button onClick={inner}>Inner</button>} />
      </MemoryRouter>,
    );
    const row = screen.getByRole("button", { name: /Item/ });
    expect(row.tabIndex).toBe(0);
    const space = new KeyboardEvent("keydown", { key: " ", bubbles: true, cancelable: true });
    act(() => void row.dispatchEvent(space));
    expect(space.defaultPrevented).toBe(true);
    fireEvent.keyDown(row, { key: "Enter" });
    expect(activate).toHaveBeenCalledTimes(2);
    fireEvent.keyDown(screen.getByRole("button", { name: "Inner" }), { key: " " });
    expect(activate).toHaveBeenCalledTimes(2);
  });

  it("navigates to `to` and is no button without an action", () => {
    render(
      <MemoryRouter initialEntries={["/settings"]}>
        <ListRow title="Folders" to="/settings/folders" chevron />
        <ListRow title="Plain" />
        <Routes>
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>,
    );
    expect(screen.queryByRole("button", { name: /Plain/ })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Folders/ }));
    expect(screen.getByTestId("where").textContent).toBe("/settings/folders");
  });
});

describe("Modal", () => {
  it("calls onClose on Escape only while open", () => {
    const close = vi.fn();
    const { rerender } = render(
      <Modal open onClose={close} title="Hello">
        body
      </Modal>,
    );
    expect(screen.getByRole("dialog").getAttribute("aria-modal")).toBe("true");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(close).toHaveBeenCalledTimes(1);
    rerender(
      <Modal open={false} onClose={close} title="Hello">
        body
      </Modal>,
    );
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(close).toHaveBeenCalledTimes(1);
  });
});

describe("DialogFooter", () => {
  // The footer lies inside the dialog's form: only the primary button may submit it.
  it.each([
    ["Save", ["submit"]],
    ["Cancel", ["cancel"]],
    ["Delete", ["delete"]],
  ])("pressing %s runs only its own action", (button, actions) => {
    const ran: string[] = [];
    render(
      <Modal
        open
        onClose={() => ran.push("close")}
        title="Edit folder"
        onSubmit={() => ran.push("submit")}
        footer={
          <DialogFooter
            onCancel={() => ran.push("cancel")}
            submitLabel="Save"
            danger={{ label: "Delete", onClick: () => ran.push("delete") }}
          />
        }
      >
        <TextInput label="Name" />
      </Modal>,
    );
    fireEvent.click(screen.getByRole("button", { name: button }));
    expect(ran).toEqual(actions);
  });
});

describe("ActionMenu", () => {
  const items = (n: number, onClick = () => {}) => Array.from({ length: n }, (_, i) => ({ label: `Entry ${i}`, onClick }));

  it.each([
    // bottom edge 200 px above the window's bottom
    [5, { top: 664, bottom: 700, left: 600, right: 636 }, { up: true, top: 664 }],
    [4, { top: 664, bottom: 700, left: 600, right: 636 }, { up: false, top: 700 }],
  ])("%i entries: opens upwards only when they would pass the bottom", (n, rect, expected) => {
    expect(menuAnchor(rect, n, { innerWidth: 1000, innerHeight: 900 })).toMatchObject(expected);
  });

  it.each([
    [
      { top: 0, bottom: 36, left: 10, right: 46 },
      { start: true, left: 10 },
    ],
    [
      { top: 0, bottom: 36, left: 900, right: 996 },
      { start: false, left: 992 },
    ],
    [
      { top: 0, bottom: 36, left: 500, right: 536 },
      { start: false, left: 536 },
    ],
  ])("anchors horizontally: %j", (rect, expected) => {
    expect(menuAnchor(rect, 1, { innerWidth: 1000, innerHeight: 900 })).toMatchObject(expected);
  });

  it.each([
    [767, "sheet"],
    [768, "popover"],
  ])("at %i px opens as a %s", (width, form) => {
    setWidth(width);
    render(<ActionMenu trigger="⋯" items={items(2)} />);
    fireEvent.click(screen.getByRole("button", { name: "Options" }));
    expect(screen.getByRole("menu").getAttribute("data-form")).toBe(form);
  });

  it("closes on a resize and on a click outside, and runs an entry after closing", () => {
    setWidth(1000);
    const chosen = vi.fn();
    const row = vi.fn();
    render(
      <div onClick={row}>
        <ActionMenu trigger="⋯" items={[...items(1), { label: "Hidden", onClick() {}, hidden: true }, { label: "Go", onClick: chosen }]} />
      </div>,
    );
    const trigger = screen.getByRole("button", { name: "Options" });
    fireEvent.click(trigger);
    expect(screen.getAllByRole("menuitem").map((entry) => entry.textContent)).toEqual(["Entry 0", "Go"]);
    fireEvent(window, new Event("resize"));
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.click(trigger);
    fireEvent.click(screen.getByRole("menu").parentElement!);
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.click(trigger);
    fireEvent.click(screen.getByRole("menuitem", { name: "Go" }));
    expect(chosen).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(row).not.toHaveBeenCalled();
  });

  it.each([
    // key, focused entry (-1: none), entries → entry focused next (null: the key is not the menu's)
    ["ArrowDown", 0, 3, 1],
    ["ArrowDown", 2, 3, 0],
    ["ArrowUp", 0, 3, 2],
    ["ArrowUp", -1, 3, 2],
    ["ArrowDown", -1, 3, 0],
    ["Home", 2, 3, 0],
    ["End", 0, 3, 2],
    ["ArrowDown", -1, 0, null],
    ["Enter", 1, 3, null],
    ["a", 1, 3, null],
  ])("%s on entry %i of %i focuses entry %s", (key, at, count, next) => {
    expect(menuEntryAfterKey(key, at, count)).toBe(next);
  });

  it.each([
    // keys pressed after opening → the focused element (entry label, or the menu's button), whether the menu is open, the keys
    ["nothing", "Entry 0", true, []],
    ["Down, Down", "Entry 2", true, ["ArrowDown", "ArrowDown"]],
    ["Up", "Entry 2", true, ["ArrowUp"]],
    ["End, Home", "Entry 0", true, ["End", "Home"]],
    ["Down, Escape", "Options", false, ["ArrowDown", "Escape"]],
    ["Down, Tab", "Options", false, ["ArrowDown", "Tab"]],
    ["Shift+Tab", "Options", false, [{ key: "Tab", shiftKey: true }]],
  ] as const)("opened, then %s: focus on %s, open: %s", (_case, focused, open, keys) => {
    for (const width of [1000, 500]) {
      setWidth(width);
      render(<ActionMenu trigger="⋯" items={[...items(3), { label: "Hidden", onClick() {}, hidden: true }]} />);
      fireEvent.click(screen.getByRole("button", { name: "Options" }));
      for (const key of keys) {
        const event = typeof key === "string" ? { key } : key;
        // Escape is the window's, as for every layer; the others the focused entry's.
        fireEvent.keyDown(event.key === "Escape" ? window : document.activeElement!, event);
      }
      expect(document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent).toBe(focused);
      expect(!!screen.queryByRole("menu")).toBe(open);
      cleanup();
    }
  });

  it("gives the focus back to its button before a chosen entry runs, and keeps no entry in the Tab order", () => {
    setWidth(1000);
    let focusedWhenRun: Element | null = null;
    render(<ActionMenu trigger="⋯" items={[...items(1), { label: "Go", onClick: () => (focusedWhenRun = document.activeElement) }]} />);
    const trigger = screen.getByRole("button", { name: "Options" });
    fireEvent.click(trigger);
    expect(screen.getAllByRole("menuitem").map((entry) => entry.tabIndex)).toEqual([-1, -1]);
    fireEvent.click(screen.getByRole("menuitem", { name: "Go" }));
    expect(focusedWhenRun).toBe(trigger);
  });

  it("opens an empty menu when every entry is hidden", () => {
    setWidth(1000);
    render(<ActionMenu trigger="⋯" items={[{ label: "x", onClick() {}, hidden: true }]} />);
    fireEvent.click(screen.getByRole("button", { name: "Options" }));
    expect(screen.getByRole("menu").children).toHaveLength(0);
  });

  it("Escape closes only the menu above an open dialog", () => {
    setWidth(1000);
    const closeModal = vi.fn();
    render(
      <Modal open onClose={closeModal} title="Dialog">
        <ActionMenu trigger="⋯" items={items(1)} />
      </Modal>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Options" }));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(closeModal).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(closeModal).toHaveBeenCalledTimes(1);
  });
});
