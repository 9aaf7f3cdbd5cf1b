// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useRef } from "react";
import { MemoryRouter, Outlet, useLocation, useNavigationType, useParams } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SessionStatus } from "../app_state";
import { appStore, fakeAccount, resetAppStore, summaryOf } from "../app_state/test/standInStore";

vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../server_api", () => ({}));
vi.mock("../account_flows", () => ({}));

function marker(name: string, children = false) {
  return function Marker(props: { mode?: string }) {
    const params = useParams();
    return (
      <>
        <p data-testid="screen">
          {name}
          {props.mode ? `:${props.mode}` : ""}
          {params.id && !children ? `(${params.id})` : ""}
        </p>
        {children && <Outlet />}
      </>
    );
  };
}
vi.mock("../auth_screens/LoginScreen", () => ({ LoginScreen: marker("login") }));
vi.mock("../auth_screens/RegisterScreen", () => ({ RegisterScreen: marker("register") }));
vi.mock("../auth_screens/PasswordHintScreen", () => ({ PasswordHintScreen: marker("hint") }));
vi.mock("../auth_screens/LockScreen", () => ({ LockScreen: marker("lock") }));
vi.mock("./sectionScreens", () => ({
  VaultScreen: marker("vault", true),
  ItemEditScreen: marker("item-edit"),
  ItemViewScreen: marker("item-view"),
  SendListScreen: marker("send-list"),
  SendEditScreen: marker("send-edit"),
  GeneratorScreen: marker("generator"),
  SettingsScreen: marker("settings"),
  FoldersScreen: marker("folders"),
  ExportVaultScreen: marker("export"),
  ImportItemsScreen: marker("import"),
  VaultHealthScreen: marker("health"),
  OrganizationsScreen: marker("organizations"),
  OrganizationDetailScreen: marker("organization"),
}));

import { ConfirmHost } from "../ui_foundation/confirmDialog";
import { useTakeLostFocus } from "../ui_foundation/useTakeLostFocus";
import { AppRoutes } from "./AppRoutes";

function FocusTaker() {
  const field = useRef<HTMLInputElement>(null);
  useTakeLostFocus(field);
  return <input ref={field} aria-label="First field" />;
}

function Where() {
  const location = useLocation();
  return <p data-testid="where">{`${location.pathname} ${useNavigationType()}`}</p>;
}

beforeEach(() => {
  resetAppStore();
  window.matchMedia = ((query: string) => ({ matches: false, media: query, addEventListener() {}, removeEventListener() {} })) as never;
});
afterEach(cleanup);

function renderAt(path: string, status: SessionStatus) {
  const account = fakeAccount("u1");
  appStore.setState({ status, account: status === "loggedOut" ? null : account, accounts: [summaryOf(account)] });
  return render(
    <MemoryRouter initialEntries={[path]}>
      <AppRoutes />
      <Where />
      <ConfirmHost />
    </MemoryRouter>,
  );
}

const shown = () => screen.getAllByTestId("screen").map((element) => element.textContent);
const where = () => screen.getByTestId("where").textContent;

describe("route table", () => {
  it.each([
    ["loggedOut", "/login", ["login"], "/login POP"],
    ["loggedOut", "/register", ["register"], "/register POP"],
    ["loggedOut", "/hint", ["hint"], "/hint POP"],
    ["loggedOut", "/", ["login"], "/login REPLACE"],
    ["loggedOut", "/vault/abc", ["login"], "/login REPLACE"],
    ["locked", "/vault/abc/edit", ["lock"], "/vault/abc/edit POP"],
    ["locked", "/login", ["lock"], "/login POP"],
    ["unlocked", "/vault", ["vault"], "/vault POP"],
    ["unlocked", "/vault/", ["vault"], "/vault/ POP"],
    ["unlocked", "/VAULT", ["vault"], "/VAULT POP"],
    ["unlocked", "/vault/new", ["vault", "item-edit:add"], "/vault/new POP"],
    ["unlocked", "/vault/a%20b", ["vault", "item-view(a b)"], "/vault/a%20b POP"],
    ["unlocked", "/vault/abc/edit", ["vault", "item-edit:edit(abc)"], "/vault/abc/edit POP"],
    ["unlocked", "/send", ["send-list"], "/send POP"],
    ["unlocked", "/send/new", ["send-edit"], "/send/new POP"],
    ["unlocked", "/send/s1", ["send-edit(s1)"], "/send/s1 POP"],
    ["unlocked", "/generator", ["generator"], "/generator POP"],
    ["unlocked", "/settings/folders", ["folders"], "/settings/folders POP"],
    ["unlocked", "/settings/health", ["health"], "/settings/health POP"],
    ["unlocked", "/settings/organizations/o1", ["organization(o1)"], "/settings/organizations/o1 POP"],
    ["unlocked", "/login", ["vault"], "/vault REPLACE"],
    ["unlocked", "/nowhere", ["vault"], "/vault REPLACE"],
    ["somethingElse", "/generator", ["generator"], "/generator POP"],
  ])("%s at %s shows %j", (status, path, screens, location) => {
    renderAt(path, status as SessionStatus);
    expect(shown()).toEqual(screens);
    expect(where()).toBe(location);
  });

  it("switches route sets when the status changes and keeps the path while locked", () => {
    renderAt("/vault/abc", "unlocked");
    act(() => appStore.setState({ status: "locked" }));
    expect(shown()).toEqual(["lock"]);
    act(() => appStore.setState({ status: "unlocked" }));
    expect(shown()).toEqual(["vault", "item-view(abc)"]);
    act(() => appStore.setState({ status: "loggedOut" }));
    expect(shown()).toEqual(["login"]);
  });
});

describe("application shell", () => {
  it.each([
    ["/vault", true],
    ["/vault/", true],
    ["/settings", true],
    ["/vault/abc", false],
    ["/settings/folders", false],
  ])("on %s the bottom tab bar shows: %s", (path, bar) => {
    renderAt(path, "unlocked");
    expect(screen.queryByRole("navigation", { name: "Tabs" }) !== null).toBe(bar);
    expect(screen.getByRole("navigation", { name: "Main" }).className).toContain("md:flex");
  });

  it("after an unlock puts the keyboard in the content, not on the page body", () => {
    renderAt("/settings", "locked");
    act(() => appStore.setState({ status: "unlocked" }));
    expect(document.activeElement).toBe(screen.getByRole("main"));
  });

  it("gives the content's focus to a screen drawn after it that has a first field of its own", () => {
    renderAt("/settings", "unlocked");
    expect(document.activeElement).toBe(screen.getByRole("main"));
    act(() => void render(<FocusTaker />));
    expect(document.activeElement).toBe(screen.getByLabelText("First field"));
  });

  it("marks the section of the current path and navigates between sections", () => {
    renderAt("/vault/abc", "unlocked");
    const rail = screen.getByRole("navigation", { name: "Main" });
    const current = () => [...rail.querySelectorAll('[aria-current="page"]')].map((link) => link.textContent);
    expect(current()).toEqual(["Vault"]);
    fireEvent.click(screen.getAllByRole("link", { name: "Generator" })[0]);
    expect(where()).toBe("/generator PUSH");
    expect(current()).toEqual(["Generator"]);
  });
});

describe("account menu", () => {
  const openMenu = () => fireEvent.click(screen.getByRole("button", { name: "Account" }));
  const entries = () => screen.getAllByRole("menuitem").map((entry) => entry.textContent);

  it("with one account offers adding, syncing, locking and logging out", () => {
    renderAt("/vault", "unlocked");
    openMenu();
    expect(entries()).toEqual(["✓ u1@example.com", "Add account", "Sync now", "Lock now", "Log out"]);
    fireEvent.click(screen.getByRole("menuitem", { name: "Sync now" }));
    expect(appStore.getState().sync).toHaveBeenCalledWith();
  });

  it("with five accounts lists the four others and no Add account", () => {
    renderAt("/vault", "unlocked");
    const all = ["u1", "u2", "u3", "u4", "u5"].map((id) => summaryOf(fakeAccount(id)));
    act(() => appStore.setState({ accounts: all }));
    openMenu();
    expect(entries()).toEqual([
      "✓ u1@example.com",
      "u2@example.com (locked)",
      "u3@example.com (locked)",
      "u4@example.com (locked)",
      "u5@example.com (locked)",
      "Sync now",
      "Lock now",
      "Log out",
    ]);
    fireEvent.click(screen.getByRole("menuitem", { name: "u3@example.com (locked)" }));
    expect(appStore.getState().switchAccount).toHaveBeenCalledWith("u3");
  });

  it("logs out only after the confirmation", async () => {
    renderAt("/vault", "unlocked");
    openMenu();
    fireEvent.click(screen.getByRole("menuitem", { name: "Log out" }));
    expect(screen.getByRole("dialog").textContent).toContain("Are you sure you want to log out?");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await act(async () => {});
    expect(appStore.getState().logout).not.toHaveBeenCalled();
    openMenu();
    fireEvent.click(screen.getByRole("menuitem", { name: "Log out" }));
    fireEvent.click(screen.getAllByRole("button", { name: "Log out" }).at(-1)!);
    await act(async () => {});
    expect(appStore.getState().logout).toHaveBeenCalledTimes(1);
  });

  it("draws the profile's avatar colour", () => {
    renderAt("/vault", "unlocked");
    act(() => appStore.setState({ account: fakeAccount("u1", { avatarColor: "#ff8800", name: "Ada Lovelace" }) }));
    const badge = screen.getByRole("button", { name: "Account" }).querySelector("span")!;
    expect(badge.textContent).toBe("AL");
    expect(badge.style.backgroundColor).toMatch(/#ff8800|rgb\(255, 136, 0\)/);
  });
});
