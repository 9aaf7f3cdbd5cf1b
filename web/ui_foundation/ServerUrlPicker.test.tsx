// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const server = vi.hoisted(() => ({ url: "", builtIn: false, set: vi.fn() }));
// The address rule is the real one; only the storage behind it is stood in for.
vi.mock("../server_api", async () => {
  const rule = await vi.importActual<typeof import("../server_api/serverUrl")>("../server_api/serverUrl");
  return {
    getServerUrl: () => server.url,
    hasBuiltInServerUrl: () => server.builtIn,
    normalizeServerUrl: rule.normalizeServerUrl,
    serverUrlProblem: rule.serverUrlProblem,
    travelsUnencrypted: rule.travelsUnencrypted,
    setServerUrl: (text: string) => {
      server.set(text);
      server.url = rule.normalizeServerUrl(text);
    },
  };
});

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

  it.each([
    ["ftp://x.example", "Only http:// and https:// addresses can be used."],
    ["https://exa mple.com", "A server address has no spaces."],
  ])("refuses %j beside the field and stores nothing", (typed, message) => {
    render(<ServerUrlPicker />);
    fireEvent.click(line());
    const field = screen.getByLabelText("Server URL");
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(server.set).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(field.getAttribute("aria-invalid")).toBe("true");
    expect(screen.getByRole("alert").textContent).toBe(message);
    // Typing again clears the refusal until the next Save.
    fireEvent.change(field, { target: { value: "vault.example.com" } });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    ["http://vault.example.com", true],
    ["http://127.0.0.1:8087", false],
    ["https://vault.example.com", false],
  ])("warns about plain http before a login to %s: %s", (address, warned) => {
    server.url = address;
    render(<ServerUrlPicker />);
    expect(screen.queryByText("This address uses plain http: your login would travel unencrypted.") !== null).toBe(warned);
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
