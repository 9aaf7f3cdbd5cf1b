import { describe, expect, it } from "vitest";
import { filteredListPath, itemEditPath, itemViewPath, newItemPath, vaultListPath, vaultQuery, withScope, withSearch } from "./vaultUrl";

describe("vaultQuery carries only v, f and q", () => {
  it.each([
    ["", ""],
    ["?v=mine", "?v=mine"],
    ["?q=a%20b&f=folder%3Ax&v=org-1", "?v=org-1&f=folder%3Ax&q=a+b"],
    ["?v=mine&f=collection:c1", "?v=mine&f=collection%3Ac1"],
    ["?type=3&clone=abc&folderId=f1&organizationId=o&collectionId=c&uri=x&f=all", "?f=all"],
    ["?q=50%25+off%26more%3F", "?q=50%25+off%26more%3F"],
  ])("%s -> %s", (search, carried) => {
    expect(vaultQuery(search)).toBe(carried);
  });
});

describe("vault addresses", () => {
  const search = "?v=mine&f=type%3A1&q=git&type=1&clone=x";
  it("keeps the list state and drops the form's keys", () => {
    expect(vaultListPath(search)).toBe("/vault?v=mine&f=type%3A1&q=git");
    expect(itemViewPath("a/b?c", search)).toBe("/vault/a%2Fb%3Fc?v=mine&f=type%3A1&q=git");
    expect(itemEditPath("id1", search)).toBe("/vault/id1/edit?v=mine&f=type%3A1&q=git");
  });

  it.each([
    ["", [["type", "1"]], "/vault/new?type=1"],
    ["?v=mine&f=all&q=x", [["clone", "id 1&x"]], "/vault/new?v=mine&f=all&q=x&clone=id+1%26x"],
    ["?type=3", [["type", "1"]], "/vault/new?type=1"],
  ] as [string, [string, string][], string][])("new item from %j", (from, keys, path) => {
    expect(newItemPath(from, keys)).toBe(path);
  });

  it.each([
    ["all", null, "/vault"],
    ["all", "trash", "/vault?f=trash"],
    ["org-1", "collection:c 1", "/vault?v=org-1&f=collection%3Ac+1"],
  ])("filtered list of %s / %s", (scope, filter, path) => {
    expect(filteredListPath(scope, filter)).toBe(path);
  });

  it("sets or removes the search and keeps the rest", () => {
    expect(withSearch("?v=mine&f=all", "a&b")).toBe("?v=mine&f=all&q=a%26b");
    expect(withSearch("?v=mine&q=old", "")).toBe("?v=mine");
    expect(withSearch("", "")).toBe("");
  });

  it("sets the scope, dropping filter and search", () => {
    expect(withScope("?v=mine&f=all&q=x", "all")).toBe("");
    expect(withScope("?f=trash&q=x", "org-2")).toBe("?v=org-2");
  });
});
