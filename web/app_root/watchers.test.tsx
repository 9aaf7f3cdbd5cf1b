// @vitest-environment happy-dom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Settings } from "../app_state";
import { appStore, hostServices, resetAppStore } from "../app_state/test/standInStore";
import { instantNow } from "../app_state/activityClock";

const clearCache = vi.hoisted(() => vi.fn());
vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../ui_foundation/reprompt", () => ({ clearRepromptCache: clearCache }));

import { useAppliedTheme } from "./useAppliedTheme";
import { useBackgroundSync } from "./useBackgroundSync";
import { useInactivityTimeout } from "./useInactivityTimeout";
import { handleShortcut, useKeyboardShortcuts } from "./useKeyboardShortcuts";

function Watchers() {
  useAppliedTheme();
  useInactivityTimeout();
  useBackgroundSync();
  useKeyboardShortcuts();
  return null;
}

let visibility: DocumentVisibilityState = "visible";
let prefersDark = false;
const schemeListeners = new Set<() => void>();

function setVisibility(state: DocumentVisibilityState) {
  visibility = state;
  act(() => void document.dispatchEvent(new Event("visibilitychange")));
}

beforeEach(() => {
  vi.useFakeTimers({ now: new Date("2025-03-01T10:00:00Z") });
  resetAppStore();
  appStore.setState({ status: "unlocked", lastActivity: instantNow() });
  clearCache.mockClear();
  visibility = "visible";
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });
  window.matchMedia = ((query: string) => ({
    get matches() {
      return prefersDark;
    },
    media: query,
    addEventListener: (_: string, listener: () => void) => schemeListeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => schemeListeners.delete(listener),
  })) as never;
  document.head.innerHTML = '<meta name="theme-color" content="#000219">';
  window.location.hash = "";
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const state = () => appStore.getState();
const settings = (patch: object) => act(() => appStore.setState({ settings: { ...state().settings, ...patch } }));

describe("theme", () => {
  const themeColour = () => document.querySelector('meta[name="theme-color"]')!.getAttribute("content");
  const dark = () => document.documentElement.classList.contains("dark");

  it.each<[Settings["theme"], boolean, boolean]>([
    ["dark", false, true],
    ["dark", true, true],
    ["light", true, false],
    ["system", true, true],
    ["system", false, false],
  ])("%s with the system preferring dark %s is dark: %s", (theme, systemDark, expected) => {
    prefersDark = systemDark;
    appStore.setState({ status: "loggedOut", settings: { ...state().settings, theme } });
    render(<Watchers />);
    expect(dark()).toBe(expected);
    expect(themeColour()).toBe(expected ? "#000219" : "#fffaf4");
  });

  it("follows the system while on system, and stops listening when the setting changes", () => {
    prefersDark = false;
    appStore.setState({ settings: { ...state().settings, theme: "system" } });
    render(<Watchers />);
    expect(dark()).toBe(false);
    prefersDark = true;
    act(() => schemeListeners.forEach((listener) => listener()));
    expect(dark()).toBe(true);
    settings({ theme: "light" });
    expect(dark()).toBe(false);
    expect(schemeListeners.size).toBe(1);
    // GTK's own drawing is told each change.
    expect(hostServices.tellWindowTheme.mock.calls.map(([isDark]) => isDark)).toEqual([false, true, false]);
  });

  it("does nothing to a missing theme-colour tag", () => {
    document.head.innerHTML = "";
    render(<Watchers />);
    expect(dark()).toBe(true);
  });
});

describe("inactivity time-out", () => {
  it("times out 15 minutes after the last activity, at the next 10-second check", () => {
    render(<Watchers />);
    vi.advanceTimersByTime(5 * 60_000);
    act(() => void window.dispatchEvent(new Event("pointerdown")));
    const touchedAt = Date.now();
    expect(state().lastActivity).toEqual({ wall: touchedAt, monotonic: performance.now() });
    vi.advanceTimersByTime(15 * 60_000 - 1);
    expect(state().timeoutNow).not.toHaveBeenCalled();
    vi.advanceTimersByTime(10_000);
    expect(state().timeoutNow).toHaveBeenCalledTimes(1);
    expect(Date.now() - touchedAt).toBeLessThanOrEqual(15 * 60_000 + 10_000);
    // re-prompt answers go before the vault does
    expect(clearCache.mock.invocationCallOrder[0]).toBeLessThan(state().timeoutNow.mock.invocationCallOrder[0]);
  });

  it("with Immediately never times out while visible, and at once when hidden", () => {
    settings({ vaultTimeout: 0 });
    render(<Watchers />);
    vi.advanceTimersByTime(60 * 60_000);
    expect(state().timeoutNow).not.toHaveBeenCalled();
    setVisibility("hidden");
    expect(state().touch).toHaveBeenCalled();
    expect(clearCache).toHaveBeenCalledTimes(1);
    expect(state().timeoutNow).toHaveBeenCalledTimes(1);
  });

  it("with Immediately locks after a hidden spell whose change is told once the window shows again", () => {
    settings({ vaultTimeout: 0 });
    render(<Watchers />);
    setVisibility("visible");
    expect(state().timeoutNow).toHaveBeenCalledTimes(1);
  });

  it("counts a one-minute time-out from hiding and acts on showing again", () => {
    settings({ vaultTimeout: 1 });
    render(<Watchers />);
    vi.advanceTimersByTime(50_000);
    setVisibility("hidden");
    vi.setSystemTime(Date.now() + 61_000); // timers of a hidden window may not run
    expect(state().timeoutNow).not.toHaveBeenCalled();
    setVisibility("visible");
    expect(state().timeoutNow).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["the wall clock set back an hour", -60 * 60_000, 60_000],
    ["a suspend, which the monotonic clock may not count", 61_000, 10_000],
  ])("a one-minute time-out fires at the first check after a minute on either clock, across %s", (_case, shift, firesAt) => {
    settings({ vaultTimeout: 1 });
    render(<Watchers />);
    act(() => void window.dispatchEvent(new Event("pointerdown")));
    vi.setSystemTime(Date.now() + shift);
    vi.advanceTimersByTime(firesAt - 1);
    expect(state().timeoutNow).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(state().timeoutNow).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["On app restart", -1],
    ["Never", -2],
  ])("%s tracks nothing", (_name, minutes) => {
    settings({ vaultTimeout: minutes });
    render(<Watchers />);
    act(() => void window.dispatchEvent(new Event("keydown")));
    setVisibility("hidden");
    vi.advanceTimersByTime(24 * 60 * 60_000);
    expect(state().touch).not.toHaveBeenCalled();
    expect(state().timeoutNow).not.toHaveBeenCalled();
  });

  it("is not installed while locked", () => {
    appStore.setState({ status: "locked" });
    render(<Watchers />);
    act(() => void window.dispatchEvent(new Event("wheel")));
    vi.advanceTimersByTime(60 * 60_000);
    expect(state().touch).not.toHaveBeenCalled();
    expect(state().timeoutNow).not.toHaveBeenCalled();
  });
});

describe("background sync", () => {
  const focus = () => act(() => void window.dispatchEvent(new Event("focus")));

  it("syncs on focus at most once a minute after unlocking", () => {
    render(<Watchers />);
    vi.advanceTimersByTime(30_000);
    focus();
    expect(state().sync).not.toHaveBeenCalled();
    vi.advanceTimersByTime(31_000);
    focus();
    expect(state().sync).toHaveBeenCalledTimes(1);
    expect(state().sync).toHaveBeenCalledWith({ silent: true });
    vi.advanceTimersByTime(10_000);
    focus();
    expect(state().sync).toHaveBeenCalledTimes(1);
  });

  it("syncs every five minutes, swallows failures, and skips a hidden window's focus", async () => {
    state().sync.mockRejectedValue(new Error("Sync failed"));
    render(<Watchers />);
    await act(async () => void vi.advanceTimersByTime(300_000));
    expect(state().sync).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(120_000);
    visibility = "hidden";
    focus();
    expect(state().sync).toHaveBeenCalledTimes(1);
    expect(state().toast).not.toHaveBeenCalled();
  });

  it("stops when the vault locks", () => {
    render(<Watchers />);
    act(() => appStore.setState({ status: "locked" }));
    vi.advanceTimersByTime(600_000);
    focus();
    expect(state().sync).not.toHaveBeenCalled();
  });
});

describe("keyboard shortcuts", () => {
  const press = (key: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "shiftKey" | "altKey", boolean>>) => {
    const event = new KeyboardEvent("keydown", { key, cancelable: true, ...mods });
    handleShortcut(event);
    return event.defaultPrevented;
  };

  it.each([
    ["l", { ctrlKey: true }, "lock", true],
    ["L", { ctrlKey: true, shiftKey: true }, "lock", true],
    ["l", { metaKey: true }, "lock", true],
    ["l", { ctrlKey: true, altKey: true }, "none", false],
    ["l", {}, "none", false],
    ["n", { ctrlKey: true }, "#/vault/new?type=1", true],
    ["N", { ctrlKey: true, shiftKey: true }, "none", false],
    ["g", { ctrlKey: true }, "#/generator", true],
    ["G", { ctrlKey: true, shiftKey: true }, "#/generator", true],
    ["f", { ctrlKey: true }, "none", false],
    ["x", { ctrlKey: true }, "none", false],
  ])("%s with %j: %s (default suppressed: %s)", (key, mods, effect, suppressed) => {
    expect(press(key, mods)).toBe(suppressed);
    expect(state().lock).toHaveBeenCalledTimes(effect === "lock" ? 1 : 0);
    expect(window.location.hash).toBe(effect.startsWith("#") ? effect : "");
  });

  it("Ctrl+F focuses and selects the first search field", () => {
    document.body.innerHTML = '<input placeholder="Name"><input placeholder="Search vault" value="abc"><input placeholder="Search Sends">';
    expect(press("f", { ctrlKey: true })).toBe(true);
    const field = document.activeElement as HTMLInputElement;
    expect(field.placeholder).toBe("Search vault");
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 3]);
    document.body.innerHTML = "";
  });

  it("does nothing outside an unlocked vault", () => {
    appStore.setState({ status: "locked" });
    render(<Watchers />);
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "g", ctrlKey: true })));
    expect(window.location.hash).toBe("");
  });
});
