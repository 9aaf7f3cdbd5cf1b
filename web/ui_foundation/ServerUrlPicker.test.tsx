// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const server = vi.hoisted(() => ({ url: "", builtIn: false, set: vi.fn() }));
vi.mock("../server_api", () => ({
  getServerUrl: () => server.url,
  hasBuiltInServerUrl: () => server.builtIn,
  normalizeServerUrl: (text: string) => text.trim().replace(/\/+$/, ""),
  setServerUrl: (text: string) => {
    server.set(text);
    server.url = text.trim().replace(/\/+$/, "");
  },
}));

import { ServerUrlPicker } from "./ServerUrlPicker";

beforeEach(() => {
  server.url = "";
  server.builtIn = false;
  server.set.mockClear();
});
afterEach(cleanup);

const line = () => screen.getAllByRole("button")[0];

describe("ServerUrlPicker", () => {
  it("asks for an address, ignores an empty one and stores the normalised one", () => {
    render(<ServerUrlPicker />);
    expect(line().textContent).toBe("Set your server URL");
    fireEvent.click(line());
    const field = screen.getByLabelText("Server URL") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "   " } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(server.set).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.change(field, { target: { value: " https://vault.example.com:8443/ " } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(line().textContent).toBe("Logging in on: https://vault.example.com:8443");
    fireEvent.click(line());
    expect((screen.getByLabelText("Server URL") as HTMLInputElement).value).toBe("https://vault.example.com:8443");
  });

  it("keeps the typed address when closed without saving", () => {
    render(<ServerUrlPicker />);
    fireEvent.click(line());
    fireEvent.change(screen.getByLabelText("Server URL"), { target: { value: "https://half" } });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(server.set).not.toHaveBeenCalled();
    fireEvent.click(line());
    expect((screen.getByLabelText("Server URL") as HTMLInputElement).value).toBe("https://half");
  });

  it("is read-only with a built-in address", () => {
    server.url = "https://vault.example.com";
    server.builtIn = true;
    render(<ServerUrlPicker />);
    expect((line() as HTMLButtonElement).disabled).toBe(true);
    expect(line().querySelectorAll("svg")).toHaveLength(1);
  });
});
