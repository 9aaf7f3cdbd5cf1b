// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useLayoutEffect, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Checkbox } from "./Checkbox";
import { NumberField, readClampedInteger } from "./NumberField";
import { NumberStepper } from "./NumberStepper";
import { PasswordInput } from "./PasswordInput";
import { SegmentedControl } from "./SegmentedControl";
import { useFocusAdded } from "./useFocusAdded";

afterEach(cleanup);

function Stepper({ start, onChange }: { start: number; onChange: (value: number) => void }) {
  const [value, setValue] = useState(start);
  return (
    <NumberStepper
      label="Minimum numbers"
      value={value}
      min={0}
      max={9}
      onChange={(next) => {
        setValue(next);
        onChange(next);
      }}
    />
  );
}

describe("readClampedInteger", () => {
  it.each([
    ["200", 5, 128, 5, 128],
    ["", 5, 128, 5, 5],
    ["2", 5, 128, 5, 5],
    ["20", 5, 128, 5, 20],
    ["12", 0, 9, 0, 9],
    ["", 0, 9, 0, 0],
    [" 7x", 0, 9, 0, 7],
    ["-3", 0, 9, 0, 0],
  ])("%j in %i..%i (empty %i) gives %i", (text, min, max, empty, expected) => {
    expect(readClampedInteger(text, min, max, empty)).toBe(expected);
  });
});

describe("NumberField", () => {
  it("keeps the typed text while focused and reports the clamped number on blur or Enter", () => {
    const changed = vi.fn();
    render(<NumberField aria-label="Length" value={14} min={5} max={128} onChange={changed} />);
    const input = screen.getByLabelText("Length") as HTMLInputElement;
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: "2" } });
    expect(input.value).toBe("2");
    fireEvent.change(input, { target: { value: "20" } });
    expect(changed).not.toHaveBeenCalled();
    fireEvent.blur(input);
    expect(changed).toHaveBeenLastCalledWith(20);
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: "999" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(changed).toHaveBeenLastCalledWith(128);
  });
});

describe("NumberStepper", () => {
  it("steps within its bounds and still reports a step held at a bound", () => {
    const changed = vi.fn();
    render(<Stepper start={9} onChange={changed} />);
    fireEvent.click(screen.getByRole("button", { name: "Increase minimum numbers" }));
    expect(changed).toHaveBeenLastCalledWith(9);
    fireEvent.click(screen.getByRole("button", { name: "Decrease minimum numbers" }));
    expect(changed).toHaveBeenLastCalledWith(8);
    const input = screen.getByLabelText("Minimum numbers") as HTMLInputElement;
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: "" } });
    fireEvent.blur(input);
    expect(changed).toHaveBeenLastCalledWith(0);
    expect(input.value).toBe("0");
  });
});

describe("SegmentedControl", () => {
  it("marks the selected option and reports every click, also on the selected one", () => {
    const changed = vi.fn();
    const options = [
      { value: "password", label: "Password" },
      { value: "passphrase", label: "Passphrase" },
    ] as const;
    render(<SegmentedControl value="password" options={options} onChange={changed} />);
    expect(screen.getByRole("radio", { name: "Password" }).getAttribute("aria-checked")).toBe("true");
    fireEvent.click(screen.getByRole("radio", { name: "Password" }));
    fireEvent.click(screen.getByRole("radio", { name: "Passphrase" }));
    expect(changed.mock.calls).toEqual([["password"], ["passphrase"]]);
  });
});

describe("Checkbox and PasswordInput states", () => {
  it("a disabled checkbox cannot be changed", () => {
    const changed = vi.fn();
    render(<Checkbox checked label="a-z" disabled onChange={changed} />);
    const box = screen.getByRole("checkbox", { name: "a-z" }) as HTMLInputElement;
    expect(box.disabled).toBe(true);
  });

  it("a password that may not be revealed stays masked", () => {
    render(<PasswordInput label="Password" value="hunter2" onChange={() => {}} revealable={false} />);
    fireEvent.click(screen.getByRole("button", { name: "Show" }));
    expect((screen.getByLabelText("Password") as HTMLInputElement).type).toBe("password");
  });
});

describe("useFocusAdded", () => {
  /** A list of fields with an Add button; `early` presses it before the first drawing's effects have run. */
  function Entries({ early }: { early: boolean }) {
    const [count, setCount] = useState(1);
    const { newest, added } = useFocusAdded<HTMLInputElement>(count);
    // A layout effect runs after the drawing and before its passive effects:
    // where a press lands when the machine is busy.
    useLayoutEffect(() => {
      if (early) added();
      // eslint-disable-next-line react-hooks/exhaustive-deps
    }, []);
    return (
      <>
        {Array.from({ length: count }, (_, index) => (
          <input key={index} aria-label={`Entry ${index + 1}`} ref={index === count - 1 ? newest : undefined} />
        ))}
        <button
          onClick={() => {
            added();
            setCount(count + 1);
          }}
        >
          Add
        </button>
      </>
    );
  }

  it.each([false, true])("focuses the added entry only, also when pressed before effects ran (%s)", (early) => {
    render(<Entries early={early} />);
    expect(document.activeElement).toBe(document.body);
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    expect(document.activeElement).toBe(screen.getByLabelText("Entry 2"));
  });
});
