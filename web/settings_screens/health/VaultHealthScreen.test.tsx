// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { breachedRange } from "../../server_api";
import { DEFAULT_SETTINGS } from "../../app_state/settings";
import { appStore, realAccountSecurity, resetAppStore } from "../../app_state/test/standInStore";
import { emptyVault } from "../../vault_crypto";
import { passwordDigest } from "./healthReports";
import { HEALTH_VAULT, SHARED_PASSWORD } from "./test/healthVault";

vi.mock("../../app_state", async () => (await import("../../app_state/test/standInStore")).standInAppState());
vi.mock("../../server_api", async (original) => ({ ...(await original()), breachedRange: vi.fn() }));

import { VaultHealthScreen } from "./VaultHealthScreen";

const lookup = vi.mocked(breachedRange);
let path = "";
let sharedDigest = "";
let breaches = new Map<string, number>();
// The range service's answer from the breaches above.
const range = async (prefix: string) =>
  new Map([...breaches].filter(([hex]) => hex.startsWith(prefix)).map(([hex, count]) => [hex.slice(5).toUpperCase(), count]));

function Probe() {
  path = useLocation().pathname;
  return null;
}

function show() {
  render(
    <MemoryRouter initialEntries={["/settings/health"]}>
      <Probe />
      <Routes>
        <Route path="/settings/health" element={<VaultHealthScreen />} />
        <Route path="*" element={null} />
      </Routes>
    </MemoryRouter>,
  );
}

const pills = () => screen.getAllByRole("button", { pressed: false }).concat(screen.getAllByRole("button", { pressed: true }));
const pillTexts = () =>
  ["Weak", "Reused", "Exposed", "Unsecured"].map((name) => pills().find((pill) => pill.textContent!.startsWith(name))!.textContent);
const pick = (report: string) => fireEvent.click(pills().find((pill) => pill.textContent!.startsWith(report))!);
// Each row: its title and the badge at its end.
const rows = () =>
  screen.queryAllByRole("button").flatMap((row) => {
    const badge = row.querySelector(".rounded-full");
    const title = row.querySelector(".text-\\[15px\\]");
    return title ? [[title.textContent, badge?.textContent ?? null, badge?.className.match(/text-(danger|warning)/)?.[1] ?? null]] : [];
  });
// Clicks the check and waits until it is done (the digests take real time).
const check = async (label: string) => {
  const button = screen.getByRole("button", { name: label });
  fireEvent.click(button);
  expect(button.getAttribute("aria-busy")).toBe("true");
  await waitFor(() => expect(screen.getByRole("button", { name: /^Check / }).hasAttribute("aria-busy")).toBe(false));
};

beforeEach(async () => {
  resetAppStore(realAccountSecurity, {
    status: "unlocked",
    vault: { ...emptyVault(), ciphers: HEALTH_VAULT },
    settings: { ...DEFAULT_SETTINGS, showIcons: false },
  });
  sharedDigest = passwordDigest(SHARED_PASSWORD);
  breaches = new Map([
    [sharedDigest, 1_234_567],
    [passwordDigest("abc"), 5],
  ]);
  lookup.mockReset().mockImplementation(range);
});
afterEach(cleanup);

describe("VaultHealthScreen", () => {
  it("counts each report on its pill, Exposed without a count before the first check", () => {
    show();
    expect(pillTexts()).toEqual(["Weak (4)", "Reused (3)", "Exposed", "Unsecured (3)"]);
    expect(screen.getByRole("button", { pressed: true }).textContent).toBe("Weak (4)");
    expect(lookup).not.toHaveBeenCalled();
  });

  it.each([
    [
      "Weak",
      [
        ["Bank", "Very weak", "danger"],
        ["Blog", "Weak", "danger"],
        ["Amazon", "Weak", "warning"],
        ["Fencing", "Weak", "warning"],
      ],
    ],
    [
      "Reused",
      [
        ["Mail", "Reused 3 times", "warning"],
        ["Shop", "Reused 3 times", "warning"],
        ["Team", "Reused 3 times", "warning"],
      ],
    ],
    [
      "Unsecured",
      [
        ["Forum", null, null],
        ["Hidden", null, null],
        ["Mail", null, null],
      ],
    ],
  ])("lists the %s report with its badges", (report, expected) => {
    show();
    pick(report);
    expect(rows()).toEqual(expected);
  });

  it("checks each distinct password once and lists the exposed ones with the count grouped", async () => {
    show();
    pick("Exposed");
    expect(screen.queryByText("No exposed passwords")).toBeNull();
    expect(rows()).toEqual([]);
    await check("Check exposed passwords");
    // Twelve candidates, three of them sharing one password: one request for the three.
    expect(lookup).toHaveBeenCalledTimes(10);
    expect(lookup.mock.calls.filter(([prefix]) => prefix === sharedDigest.slice(0, 5))).toHaveLength(1);
    const many = `Exposed ${(1_234_567).toLocaleString()}×`;
    expect(rows()).toEqual([
      ["Bank", "Exposed 5×", "danger"],
      ["Mail", many, "danger"],
      ["Shop", many, "danger"],
      ["Team", many, "danger"],
    ]);
    expect(pillTexts()[2]).toBe("Exposed (4)");
    expect(screen.getByRole("button", { name: "Check again" })).toBeTruthy();
  });

  it("shows Exposed (0) and the empty state after a check without hits", async () => {
    lookup.mockResolvedValue(new Map());
    show();
    pick("Exposed");
    await check("Check exposed passwords");
    expect(pillTexts()[2]).toBe("Exposed (0)");
    expect(screen.getByText("No exposed passwords")).toBeTruthy();
  });

  it("tells how many distinct passwords are checked while the check runs", async () => {
    const answers: (() => void)[] = [];
    lookup.mockImplementation((prefix) => new Promise((resolve) => answers.push(() => void range(prefix).then(resolve))));
    show();
    pick("Exposed");
    fireEvent.click(screen.getByRole("button", { name: "Check exposed passwords" }));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("0 of 10 passwords checked"));
    await act(async () => answers.shift()!());
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("1 of 10 passwords checked"));
    lookup.mockImplementation(range);
    act(() => answers.splice(0).forEach((answer) => answer()));
    await waitFor(() => expect(screen.getByRole("button", { name: "Check again" })).toBeTruthy());
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("tells a failed check in a toast and keeps the earlier result", async () => {
    show();
    pick("Exposed");
    await check("Check exposed passwords");
    lookup.mockRejectedValue(new Error("Could not reach Have I Been Pwned"));
    await check("Check again");
    expect(appStore.getState().toast).toHaveBeenCalledWith("Could not reach Have I Been Pwned", "error");
    expect(pillTexts()[2]).toBe("Exposed (4)");
    expect(rows()).toHaveLength(4);
    expect(screen.getByRole("button", { name: "Check again" }).hasAttribute("disabled")).toBe(false);
  });

  it("drops a deleted item from the list at once, while the pill counts the checked result", async () => {
    show();
    pick("Exposed");
    await check("Check exposed passwords");
    act(() => appStore.setState({ vault: { ...emptyVault(), ciphers: HEALTH_VAULT.filter((item) => item.name !== "Shop") } }));
    expect(rows().map(([name]) => name)).toEqual(["Bank", "Mail", "Team"]);
    expect(pillTexts()[2]).toBe("Exposed (4)");
    pick("Reused");
    expect(rows().map(([name, badge]) => [name, badge])).toEqual([
      ["Mail", "Reused 2 times"],
      ["Team", "Reused 2 times"],
    ]);
  });

  it("opens a row's item", () => {
    show();
    fireEvent.click(within(screen.getByText("Bank").closest('[role="button"]') as HTMLElement).getByText("Bank"));
    expect(path).toBe("/vault/bank");
  });
});
