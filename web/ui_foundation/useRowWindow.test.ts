import { describe, expect, it } from "vitest";
import { rowPieces, visibleRowRange } from "./useRowWindow";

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

describe("rowPieces", () => {
  // window start, end, the focused row, count → the pieces drawn (rows 60 px high)
  it.each([
    ["a short list", 0, 5, 2, 5, [{ from: 0, to: 5 }]],
    ["the focused row inside the window", 100, 150, 120, 3_000, [{ gap: 6_000 }, { from: 100, to: 150 }, { gap: 171_000 }]],
    ["the focused row far below", 0, 40, 2_999, 3_000, [{ from: 0, to: 40 }, { gap: 177_540 }, { from: 2_999, to: 3_000 }]],
    [
      "the focused row far above",
      1_000,
      1_040,
      0,
      3_000,
      [{ from: 0, to: 1 }, { gap: 59_940 }, { from: 1_000, to: 1_040 }, { gap: 117_600 }],
    ],
    ["the focused row just after the window", 0, 40, 40, 3_000, [{ from: 0, to: 40 }, { from: 40, to: 41 }, { gap: 177_540 }]],
    ["no row focused", 0, 40, -1, 3_000, [{ from: 0, to: 40 }, { gap: 177_600 }]],
    ["a list shrunk under its window", 1_000, 1_000, 0, 10, [{ from: 0, to: 1 }, { gap: 540 }]],
  ])("%s", (_case, start, end, keep, count, pieces) => {
    expect(rowPieces({ start, end }, keep, count, 60)).toEqual(pieces);
  });
});
