// @vitest-environment happy-dom
import { cleanup, render, waitFor } from "@testing-library/react";
import { type RefObject, useRef } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { useRowWindow } from "./useRowWindow";

afterEach(cleanup);

function Rows({ area, count }: { area: RefObject<HTMLElement | null>; count: number }) {
  const rows = useRef<HTMLDivElement>(null);
  const drawn = useRowWindow(area, rows, count, "[data-item-id]");
  return (
    <div ref={rows}>
      {Array.from({ length: drawn.end - drawn.start }, (_, i) => (
        <div key={drawn.start + i} data-item-id={`item-${drawn.start + i}`} />
      ))}
    </div>
  );
}

function ScrollArea({ count }: { count: number }) {
  const area = useRef<HTMLDivElement>(null);
  return (
    <div ref={area} style={{ overflowY: "auto", height: 600 }}>
      <Rows area={area} count={count} />
    </div>
  );
}

describe("the row window", () => {
  it.each([
    ["mounted with its items, before the scroll area's ref is set", false],
    ["given its items after it was mounted empty", true],
  ])("draws the first rows of a long list %s", async (_case, later) => {
    const view = render(<ScrollArea count={later ? 0 : 2_000} />);
    if (later) view.rerender(<ScrollArea count={2_000} />);
    await waitFor(() => expect(document.querySelectorAll("[data-item-id]").length).toBeGreaterThan(10));
    expect(document.querySelector("[data-item-id]")?.getAttribute("data-item-id")).toBe("item-0");
  });
});
