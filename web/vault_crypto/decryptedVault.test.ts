import { describe, expect, it } from "vitest";
import { placedByName, sortByName } from "./decryptedVault";

const named = (names: string[]) => names.map((name, i) => ({ id: `e${i}`, name }));

describe("an entry placed by its name", () => {
  it.each([
    ["renamed to come first", ["b", "c", "d"], 2, "a"],
    ["renamed to come last", ["b", "c", "d"], 0, "z"],
    ["left in its place", ["b", "c", "d"], 1, "c"],
    ["given a name others have, from before them", ["a", "b", "b", "c"], 0, "b"],
    ["given a name others have, from after them", ["a", "b", "b", "c"], 3, "b"],
    ["among others of its name", ["a", "b", "b", "b", "c"], 2, "b"],
    ["put new at the end", ["a", "c", "e"], 3, "b"],
    ["by the collator's order", ["apple", "cherry", "Éclair"], 2, "Banana"],
  ])("%s stands where a sort puts it", (_case, sorted, index, name) => {
    const list = named(sorted);
    list.splice(index, index < list.length ? 1 : 0, { id: "changed", name });
    expect(placedByName(list, index)).toEqual(sortByName(list));
  });
});
