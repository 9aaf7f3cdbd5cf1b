import { describe, expect, it } from "vitest";
import { keyInPlaceOf } from "./useFocusKeptOnRemoval";
import { rowAfterKey, stopAfterKey } from "./useRovingGrid";

describe("the keys of a list walked like a desktop list", () => {
  it.each([
    // key, row, rows, page → row (null: the key moves no row)
    ["ArrowDown", 0, 5, 3, 1],
    ["ArrowDown", 4, 5, 3, 4],
    ["ArrowUp", 2, 5, 3, 1],
    ["ArrowUp", 0, 5, 3, 0],
    ["Home", 3, 5, 3, 0],
    ["End", 1, 5, 3, 4],
    ["PageDown", 0, 5, 3, 3],
    ["PageDown", 3, 5, 3, 4],
    ["PageUp", 4, 5, 3, 1],
    ["PageUp", 2, 5, 3, 0],
    ["End", 0, 3_000, 12, 2_999],
    ["ArrowDown", 0, 0, 3, null],
    ["Enter", 1, 5, 3, null],
    ["ArrowRight", 1, 5, 3, null],
  ])("%s from row %i of %i (page %i) goes to row %s", (key, at, count, page, next) => {
    expect(rowAfterKey(key, at, count, page)).toBe(next);
  });

  it.each([
    // key, stop of the row (-1: none of them), stops → stop
    ["ArrowRight", 0, 3, 1],
    ["ArrowRight", 2, 3, 2],
    ["ArrowLeft", 2, 3, 1],
    ["ArrowLeft", 0, 3, 0],
    ["ArrowRight", -1, 3, null],
    ["ArrowDown", 1, 3, null],
  ])("%s from stop %i of %i goes to stop %s", (key, at, count, next) => {
    expect(stopAfterKey(key, at, count)).toBe(next);
  });
});

describe("the row in the place of one that left the list", () => {
  it.each([
    // rows before, rows after, the row that went → the one in its place
    [["a", "b", "c"], ["a", "c"], "b", "c"],
    [["a", "b", "c"], ["a", "b"], "c", "b"],
    [["a", "b", "c", "d"], ["a", "d"], "b", "d"],
    [["a", "b", "c"], ["a"], "c", "a"],
    [["a", "b"], ["x"], "a", "x"],
    [["a"], [], "a", null],
  ])("%j → %j without %s: %s", (before, after, gone, next) => {
    expect(keyInPlaceOf(before, after, gone)).toBe(next);
  });
});
