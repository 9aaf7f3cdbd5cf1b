// @vitest-environment happy-dom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { appStore, resetAppStore } from "../app_state/test/standInStore";

const start = vi.hoisted(() => ({ settle: (_ok: boolean) => {}, calls: 0 }));
vi.mock("../app_state", async () =>
  (await import("../app_state/test/standInStore")).standInAppState({
    autoUnlockAtStart: () => {
      start.calls++;
      return new Promise<void>((ok, fail) => (start.settle = (success) => (success ? ok() : fail(new Error("no")))));
    },
  }),
);
vi.mock("./AppRoutes", () => ({ AppRoutes: () => <p>routes</p> }));
vi.mock("../ui_foundation/reprompt", () => ({ RepromptHost: () => null, clearRepromptCache: () => {} }));
const preload = vi.hoisted(() => ({ calls: 0 }));
vi.mock("./sectionScreens", () => ({ preloadSectionScreens: () => preload.calls++ }));

import { App } from "./App";

afterEach(cleanup);

describe("App start-up", () => {
  it("shows only a spinner until the automatic unlock settles, even when it fails, and starts it once", async () => {
    resetAppStore();
    window.matchMedia = ((query: string) => ({ matches: false, media: query, addEventListener() {}, removeEventListener() {} })) as never;
    const { container, rerender } = render(<App />);
    rerender(<App />);
    expect(screen.queryByText("routes")).toBeNull();
    expect(container.querySelector("svg[data-busy]")).not.toBeNull();
    // the stored theme applies while the spinner shows
    expect(document.documentElement.classList.contains("dark")).toBe(true);
    await act(async () => {});
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(preload.calls).toBe(0);
    await act(async () => start.settle(false));
    expect(screen.getByText("routes")).toBeTruthy();
    expect(start.calls).toBe(1);
    // the sections' code is fetched only once the first screen has shown
    await vi.waitFor(() => expect(preload.calls).toBe(1));
  });
});

describe("a data folder that cannot take writes", () => {
  it("is named above the first screen while it lasts", async () => {
    resetAppStore();
    start.calls = 0;
    const problem = "Quillock cannot save to its data folder /home/tess/.local/share/com.hollisk.quillock: the disk is full.";
    render(<App />);
    await act(async () => start.settle(true));
    expect(screen.getByText("routes")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    act(() => appStore.setState({ storageProblem: problem }));
    expect(screen.getByRole("alert").textContent).toBe(problem);
    act(() => appStore.setState({ storageProblem: null }));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
