// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appStore } from "../../app_state/test/standInStore";
import { resetItemStore } from "../test/itemStore";
import { GeneratorDialog } from "./GeneratorDialog";
import { GeneratorScreen } from "./GeneratorScreen";

vi.mock("../../app_state", async () => (await import("../../app_state/test/standInStore")).standInAppState());

const store = () => appStore.getState();
const value = () => screen.getByTestId("generated-value").textContent!;
const generator = () => store().settings.generator;

function showScreen() {
  return render(
    <MemoryRouter>
      <GeneratorScreen />
    </MemoryRouter>,
  );
}

beforeEach(() => void resetItemStore());
afterEach(cleanup);

describe("GeneratorScreen", () => {
  it("offers the three modes, copies with the mode's label and keeps one history entry per value, newest first", () => {
    showScreen();
    expect(screen.getAllByRole("radio").map((r) => r.textContent)).toEqual(["Password", "Passphrase", "Username"]);
    const first = value();
    expect(first).toHaveLength(14);
    fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    expect(store().copy).toHaveBeenCalledWith(first, "Password");
    fireEvent.click(screen.getByRole("button", { name: "Regenerate" }));
    const second = value();
    expect(second).not.toBe(first);
    fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    fireEvent.click(screen.getByRole("radio", { name: "Passphrase" }));
    expect(generator().type).toBe("passphrase");
    expect(screen.queryByRole("button", { name: "Regenerate" })).toBeTruthy();
    // Copying an earlier value again moves it to the top, once.
    store().addGeneratorHistory(first);
    expect(store().generatorHistory.map((e) => e.value)).toEqual([first, second]);
  });

  it("draws a new value on every option edit, also one that changes nothing, and locks the last class", () => {
    showScreen();
    let before = value();
    fireEvent.click(screen.getByRole("button", { name: "Increase minimum special" }));
    expect(value()).not.toBe(before);
    for (const name of ["A-Z", "0-9"]) fireEvent.click(screen.getByRole("checkbox", { name }));
    expect(generator().password).toMatchObject({ uppercase: false, numbers: false, minNumbers: 0 });
    expect((screen.getByRole("checkbox", { name: "a-z" }) as HTMLInputElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("checkbox", { name: "!@#$%^&*" }));
    expect((screen.getByRole("checkbox", { name: "a-z" }) as HTMLInputElement).disabled).toBe(false);
    fireEvent.click(screen.getByRole("checkbox", { name: "0-9" }));
    expect(generator().password.minNumbers).toBe(1);
    before = value();
    fireEvent.click(screen.getByRole("radio", { name: "Password" }));
    expect(value()).not.toBe(before);
  });

  it("takes a typed length once it is complete", () => {
    showScreen();
    const length = screen.getByLabelText("Length");
    fireEvent.focus(length);
    fireEvent.change(length, { target: { value: "2" } });
    fireEvent.change(length, { target: { value: "20" } });
    fireEvent.blur(length);
    expect(generator().password.length).toBe(20);
    expect(value()).toHaveLength(20);
    expect((screen.getByLabelText("Length slider") as HTMLInputElement).value).toBe("20");
  });

  it("shows the hint for a plus address without any e-mail, and copies nothing", () => {
    resetItemStore({ account: null });
    appStore.setState({
      settings: {
        ...store().settings,
        generator: { ...generator(), type: "username", username: { ...generator().username, type: "subaddress" } },
      },
    });
    showScreen();
    expect(screen.getByText("Enter the required fields")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    expect(store().copy).not.toHaveBeenCalled();
    expect(store().generatorHistory).toEqual([]);
  });

  it("lists the history and clears it at once", () => {
    showScreen();
    fireEvent.click(screen.getByRole("button", { name: "Generator history" }));
    expect(screen.getByText("Nothing to show yet")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Clear history" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    fireEvent.click(screen.getByRole("button", { name: "Generator history" }));
    const dialog = screen.getByRole("dialog");
    fireEvent.click(within(dialog).getByRole("button", { name: "Copy value" }));
    expect(store().copy).toHaveBeenLastCalledWith(store().generatorHistory[0].value, "Value");
    fireEvent.click(within(dialog).getByRole("button", { name: "Clear history" }));
    expect(store().generatorHistory).toEqual([]);
    expect(screen.getByText("Nothing to show yet")).toBeTruthy();
  });
});

describe("GeneratorDialog", () => {
  it("from the password field starts in password mode and a switch to passphrase is remembered", () => {
    appStore.setState({ settings: { ...store().settings, generator: { ...generator(), type: "username" } } });
    const used = vi.fn();
    const closed = vi.fn();
    render(<GeneratorDialog open only="password" onUse={used} onClose={closed} />);
    expect(screen.getByText("Generate password")).toBeTruthy();
    expect(screen.getAllByRole("radio").map((r) => r.textContent)).toEqual(["Password", "Passphrase"]);
    fireEvent.click(screen.getByRole("radio", { name: "Passphrase" }));
    expect(generator().type).toBe("passphrase");
    const phrase = value();
    fireEvent.click(screen.getByRole("button", { name: "Use this passphrase" }));
    expect(used).toHaveBeenCalledWith(phrase);
    expect(closed).toHaveBeenCalled();
    expect(store().generatorHistory[0].value).toBe(phrase);
  });
});
