// @vitest-environment happy-dom
import { act, cleanup, render, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { computeTotp } from "../vault_items/totp";
import { TotpCountdown } from "./TotpCountdown";
import { useTotp } from "./useTotp";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("TotpCountdown", () => {
  it.each([
    [8, "var(--primary)", "text-muted"],
    [7, "var(--danger)", "text-danger"],
    [1, "var(--danger)", "text-danger"],
    [30, "var(--primary)", "text-muted"],
  ])("at %i seconds draws %s", (remaining, stroke, textClass) => {
    const { container } = render(<TotpCountdown remaining={remaining} period={30} />);
    const [, progress] = container.querySelectorAll("circle");
    expect(progress.getAttribute("stroke")).toBe(stroke);
    expect(container.textContent).toBe(String(remaining));
    expect(container.querySelector(`.${textClass}`)).toBeTruthy();
    const c = 2 * Math.PI * (28 / 2 - 3);
    expect(Number(progress.getAttribute("stroke-dashoffset"))).toBeCloseTo(c * (1 - remaining / 30));
  });
});

describe("useTotp", () => {
  const SECRET = "JBSWY3DPEHPK3PXP";
  // The HMAC settles on the platform's own promises; intervals are faked, timeouts are real.
  async function settles(check: () => boolean): Promise<void> {
    for (let i = 0; i < 100 && !check(); i++) await act(() => new Promise((done) => setTimeout(done, 5)));
  }

  it("computes at once and then every second with the current clock", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    vi.setSystemTime(1_700_000_010_000);
    const { result } = renderHook(() => useTotp(SECRET));
    expect(result.current).toBeNull();
    const first = await computeTotp(SECRET, 1_700_000_010_000);
    await settles(() => result.current !== null);
    expect(result.current).toEqual(first);
    expect(result.current?.remaining).toBe(30);
    await act(async () => {
      vi.advanceTimersByTime(1_000);
    });
    await settles(() => result.current?.remaining === 29);
    expect(result.current?.remaining).toBe(29);
  });

  it("has no value and runs no timer without text, and drops a result for an old text", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    const { result, rerender } = renderHook(({ text }) => useTotp(text), { initialProps: { text: null as string | null } });
    expect(vi.getTimerCount()).toBe(0);
    rerender({ text: SECRET });
    rerender({ text: "not a secret 0" });
    // Long enough for the first text's code to have arrived, had it not been dropped.
    await settles(() => false);
    expect(result.current).toBeNull();
    expect(vi.getTimerCount()).toBe(1);
  });
});
