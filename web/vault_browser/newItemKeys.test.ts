import { describe, expect, it } from "vitest";
import { parseVaultFilter } from "./vaultFilter";
import { newItemKeys } from "./newItemKeys";
import { newItemPath } from "../vault_items/vaultUrl";

describe("New menu addresses", () => {
  it.each([
    [null, "all", "", "/vault/new?type=1"],
    ["folder:none", "all", "?f=folder%3Anone", "/vault/new?f=folder%3Anone&type=1"],
    ["folder:f1", "mine", "?v=mine&f=folder%3Af1", "/vault/new?v=mine&f=folder%3Af1&type=1&folderId=f1"],
    [null, "org-1", "?v=org-1", "/vault/new?v=org-1&type=1&organizationId=org-1"],
    ["collection:c1", "org-1", "?v=org-1&f=collection%3Ac1", "/vault/new?v=org-1&f=collection%3Ac1&type=1&collectionId=c1"],
    ["org:org-2", "all", "?f=org%3Aorg-2&q=x", "/vault/new?f=org%3Aorg-2&q=x&type=1&organizationId=org-2"],
    ["org:mine", "all", "?f=org%3Amine", "/vault/new?f=org%3Amine&type=1"],
    ["trash", "mine", "?v=mine&f=trash", "/vault/new?v=mine&f=trash&type=1"],
  ])("filter %j, scope %s", (filterText, scope, search, path) => {
    expect(newItemPath(search, newItemKeys(1, parseVaultFilter(filterText), scope))).toBe(path);
  });
});
