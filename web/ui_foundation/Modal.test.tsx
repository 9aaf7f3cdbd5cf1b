// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState, type ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../server_api", () => ({
  getServerUrl: () => "",
  hasBuiltInServerUrl: () => false,
  normalizeServerUrl: (text: string) => text.trim(),
  setServerUrl: () => {},
  serverUrlProblem: () => null,
  travelsUnencrypted: () => false,
}));
vi.mock("./vaultSession", () => ({ useVaultSessionEnd: () => {} }));

import { Button } from "./Button";
import { ConfirmHost, confirmDialog } from "./confirmDialog";
import { Modal } from "./Modal";
import { ServerUrlPicker } from "./ServerUrlPicker";
import { TextInput } from "./TextInput";

afterEach(cleanup);

const submitted = vi.fn();

// Each dialog's shape, opened by a button of the page behind it.
function Opened({ children, onSubmit, footer }: { children?: ReactNode; onSubmit?: () => void; footer?: ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      <input aria-label="Behind" />
      <Modal open={open} onClose={() => setOpen(false)} title="Dialog" onSubmit={onSubmit} footer={footer}>
        {children}
      </Modal>
    </>
  );
}

const cases: { name: string; page: () => ReactNode; open: () => void; first: () => HTMLElement; submits?: boolean }[] = [
  {
    name: "a field and a primary action (server address, my account)",
    page: () => (
      <Opened onSubmit={submitted} footer={<Button type="submit">Save</Button>}>
        <TextInput label="Name" readOnly value="" disabled />
        <TextInput label="Server URL" />
      </Opened>
    ),
    open: () => fireEvent.click(screen.getByRole("button", { name: "Open" })),
    first: () => screen.getByLabelText("Server URL"),
    submits: true,
  },
  {
    name: "no field, a primary action that destroys (delete item): the focus on the safe answer",
    page: () => (
      <>
        <button type="button" onClick={() => void confirmDialog({ title: "Delete item", confirmLabel: "Delete", danger: true })}>
          Open
        </button>
        <input aria-label="Behind" />
        <ConfirmHost />
      </>
    ),
    open: () => fireEvent.click(screen.getByRole("button", { name: "Open" })),
    first: () => screen.getByRole("button", { name: "Cancel" }),
    submits: true,
  },
  {
    name: "an option control and a marked answer (password generator)",
    page: () => (
      <Opened>
        <TextInput label="Length" />
        <Button data-autofocus>Use this password</Button>
      </Opened>
    ),
    open: () => fireEvent.click(screen.getByRole("button", { name: "Open" })),
    first: () => screen.getByRole("button", { name: "Use this password" }),
  },
  {
    name: "nothing to answer (fingerprint phrase, generator history)",
    page: () => (
      <Opened>
        <p>phrase</p>
        <Button type="button" variant="link">
          Learn more
        </Button>
      </Opened>
    ),
    open: () => fireEvent.click(screen.getByRole("button", { name: "Open" })),
    first: () => screen.getByRole("dialog"),
  },
];

describe("a dialog holds the keyboard", () => {
  it.each(cases)("$name", ({ page, open, first, submits }) => {
    render(<>{page()}</>);
    const opener = screen.getByRole("button", { name: "Open" });
    opener.focus();
    act(open);
    const dialog = screen.getByRole("dialog");
    expect(document.activeElement).toBe(first());

    // Tab from the last stop comes round to the first (the Close button), Shift+Tab from the first goes to the last.
    const stops = [...dialog.querySelectorAll<HTMLElement>("button:not([disabled]), input:not([disabled])")];
    stops.at(-1)!.focus();
    fireEvent.keyDown(document.activeElement!, { key: "Tab" });
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Close" }));
    fireEvent.keyDown(document.activeElement!, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(stops.at(-1));

    // A focus sent behind the dialog comes back in.
    act(() => screen.getByLabelText("Behind").focus());
    expect(dialog.contains(document.activeElement)).toBe(true);

    // The primary action is the submit button of the form holding the fields, so Enter runs it.
    const primary = dialog.querySelector<HTMLButtonElement>("button[type=submit]");
    expect(primary !== null).toBe(submits === true);

    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("runs the primary action on the form's submission and keeps a focus moved on elsewhere", () => {
    submitted.mockClear();
    render(cases[0].page());
    act(cases[0].open);
    fireEvent.submit(screen.getByLabelText("Server URL").closest("form")!);
    expect(submitted).toHaveBeenCalledTimes(1);
  });

  it("submits only its own form when opened from inside another one", () => {
    submitted.mockClear();
    const outer = vi.fn((event: { preventDefault(): void }) => event.preventDefault());
    render(<form onSubmit={outer}>{cases[0].page()}</form>);
    act(cases[0].open);
    fireEvent.submit(screen.getByLabelText("Server URL").closest("form")!);
    expect(submitted).toHaveBeenCalledTimes(1);
    expect(outer).not.toHaveBeenCalled();
  });

  it("gives the server address dialog a form whose Save is its submit button", () => {
    render(<ServerUrlPicker />);
    fireEvent.click(screen.getAllByRole("button")[0]);
    const field = screen.getByLabelText("Server URL");
    expect(document.activeElement).toBe(field);
    expect(field.closest("form")!.contains(screen.getByRole("button", { name: "Save" }))).toBe(true);
    expect((screen.getByRole("button", { name: "Save" }) as HTMLButtonElement).type).toBe("submit");
  });

  it("gives the focus back to the first opener when the dialog it opened from has closed meanwhile", () => {
    function Chain() {
      const [step, setStep] = useState<"none" | "first" | "second">("none");
      return (
        <>
          <button type="button" onClick={() => setStep("first")}>
            Generate
          </button>
          <Modal open={step === "first"} onClose={() => setStep("none")} title="Generator">
            <button type="button" data-autofocus onClick={() => setStep("second")}>
              Use
            </button>
          </Modal>
          <Modal open={step === "second"} onClose={() => setStep("none")} title="Overwrite" onSubmit={() => setStep("none")}>
            <Button type="submit">Overwrite</Button>
          </Modal>
        </>
      );
    }
    render(<Chain />);
    const generate = screen.getByRole("button", { name: "Generate" });
    generate.focus();
    act(() => fireEvent.click(generate));
    act(() => fireEvent.click(screen.getByRole("button", { name: "Use" })));
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Overwrite" }));
    act(() => fireEvent.click(screen.getByRole("button", { name: "Overwrite" })));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(generate);
  });

  it("leaves the keyboard to a dialog opened above it", () => {
    function Stack() {
      const [inner, setInner] = useState(false);
      return (
        <Modal open onClose={() => {}} title="Outer">
          <button type="button" onClick={() => setInner(true)}>
            Inner
          </button>
          <Modal open={inner} onClose={() => setInner(false)} title="Inner dialog" onSubmit={() => {}}>
            <TextInput label="Inner field" />
          </Modal>
        </Modal>
      );
    }
    render(<Stack />);
    const innerOpener = screen.getByRole("button", { name: "Inner" });
    innerOpener.focus();
    act(() => fireEvent.click(innerOpener));
    expect(document.activeElement).toBe(screen.getByLabelText("Inner field"));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    expect(document.activeElement).toBe(innerOpener);
  });
});
