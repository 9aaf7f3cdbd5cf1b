import { describe, expect, it } from "vitest";
import { visibleRowRange } from "./useRowWindow";

describe("visibleRowRange", () => {
  // scrollTop, viewport height, rows top, row height, count → start, end (20 rows of overscan each side)
  it.each([
    ["the top of a long list", 0, 600, 0, 60, 50_000, 0, 30],
    ["scrolled into the middle", 60_000, 600, 0, 60, 50_000, 980, 1030],
    ["rows below a note above the list", 60_040, 600, 40, 60, 50_000, 980, 1030],
    ["the very end", 2_999_400, 600, 0, 60, 50_000, 49_970, 50_000],
    ["past the end (shrunk list)", 5_000_000, 600, 0, 60, 1_000, 1_000, 1_000],
    ["a list shorter than the view", 0, 600, 0, 60, 5, 0, 5],
    ["above the rows", 0, 600, 900, 60, 50_000, 0, 15],
  ])("%s", (_case, scrollTop, viewport, rowsTop, rowHeight, count, start, end) => {
    expect(visibleRowRange(scrollTop, viewport, rowsTop, rowHeight, count)).toEqual({ start, end });
  });
});
