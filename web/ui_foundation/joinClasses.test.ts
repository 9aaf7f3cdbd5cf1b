import { describe, expect, it } from "vitest";
import { joinClasses } from "./joinClasses";

describe("joinClasses", () => {
  it.each([
    [["a", "b"], "a b"],
    [["a", false, "", null, undefined, "b"], "a b"],
    [[], ""],
  ] as const)("%j -> %s", (parts, joined) => {
    expect(joinClasses(...parts)).toBe(joined);
  });
});
