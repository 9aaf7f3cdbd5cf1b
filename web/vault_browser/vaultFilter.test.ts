import { describe, expect, it } from "vitest";
import { FIXTURE_VAULT, ids, ORG_A } from "../vault_items/test/fixtureVault";
import { countVault } from "./vaultCounts";
import { matchesVaultFilter, parseVaultFilter, serializeVaultFilter, vaultFilterTitle, vaultNameMaps } from "./vaultFilter";
import { matchesVaultSearch } from "./vaultSearch";
import { inVaultScope, resolveVaultScope, vaultScopeLabel } from "./vaultScope";
import { ITEM_TYPE_INFO } from "../vault_items/itemTypeInfo";

const items = FIXTURE_VAULT.ciphers;
const maps = vaultNameMaps(FIXTURE_VAULT);

describe("parseVaultFilter and serializeVaultFilter", () => {
  it.each([
    ["all", { kind: "all" }],
    ["favorites", { kind: "favorites" }],
    ["trash", { kind: "trash" }],
    ["totp", { kind: "totp" }],
    ["type:3", { kind: "type", type: 3 }],
    ["folder:none", { kind: "folder", id: null }],
    ["folder:f-work", { kind: "folder", id: "f-work" }],
    ["collection:c-a1", { kind: "collection", id: "c-a1" }],
    ["org:mine", { kind: "org", id: null }],
    ["org:org-a", { kind: "org", id: "org-a" }],
  ])("%s round-trips", (text, filter) => {
    expect(parseVaultFilter(text)).toEqual(filter);
    expect(serializeVaultFilter(parseVaultFilter(text)!)).toBe(text);
  });

  it.each([null, undefined, "", "unknown:1", "everything", "all:x"])("%j is the vault home", (text) => {
    expect(parseVaultFilter(text)).toBeNull();
  });

  it.each(["type:", "type", "type:x", "folder:", "collection:", "org:"])("%j matches no item", (text) => {
    const filter = parseVaultFilter(text);
    expect(filter).not.toBeNull();
    expect(items.filter((i) => matchesVaultFilter(i, filter))).toEqual([]);
  });
});

describe("matchesVaultFilter", () => {
  it.each([
    [null, ["github", "bank", "broken-totp", "visa", "passport", "wifi", "server-key"]],
    ["all", ["github", "bank", "broken-totp", "visa", "passport", "wifi", "server-key"]],
    ["favorites", ["github"]],
    ["trash", ["old"]],
    ["totp", ["github", "broken-totp"]],
    ["type:1", ["github", "bank", "broken-totp"]],
    ["type:5", ["server-key"]],
    ["folder:f-work", ["github"]],
    ["folder:none", ["bank", "broken-totp", "visa", "passport", "wifi", "server-key"]],
    ["collection:c-a1", ["bank", "server-key"]],
    ["org:org-a", ["bank", "server-key"]],
    ["org:mine", ["github", "visa", "passport", "wifi"]],
  ])("%s", (text, expected) => {
    const filter = parseVaultFilter(text);
    expect(ids(items.filter((i) => matchesVaultFilter(i, filter)))).toEqual(expected);
  });
});

describe("matchesVaultSearch", () => {
  it.each([
    ["", 8],
    ["   ", 8],
    ["GIT", ["github"]],
    ["  octo  ", ["github"]],
    ["github.com", ["github"]],
    ["visa", ["visa"]],
    ["4444", ["visa"]],
    ["4111", []],
    ["ann other", []],
    ["acme", ["passport"]],
    ["ann@", ["passport"]],
    ["spring", ["passport"]],
    ["fritz", ["wifi"]],
    ["router", ["wifi"]],
    ["true", ["wifi"]],
    ["lynx", ["wifi"]],
    ["secretpin", []],
    ["pin", []],
    ["hunter2", []],
    ["jbswy3", []],
    ["sha256", []],
    ["wifi", ["wifi"]],
  ])("%j", (text, expected) => {
    const found = items.filter((i) => matchesVaultSearch(i, text));
    if (typeof expected === "number") expect(found).toHaveLength(expected);
    else expect(ids(found)).toEqual(expected);
  });

  it("finds an item by its exact id only", () => {
    const withId = { ...items[0], id: "0b6e-42", name: "x" };
    expect(matchesVaultSearch(withId, "0b6e-42")).toBe(true);
    expect(matchesVaultSearch(withId, "0b6e")).toBe(false);
  });
});

describe("scopes", () => {
  it.each([
    ["all", 8],
    ["mine", 5],
    [ORG_A, 2],
  ])("%s holds %i items, trash included", (scope, n) => {
    expect(items.filter((i) => inVaultScope(i, scope))).toHaveLength(n);
  });

  it.each([
    [null, "all"],
    ["all", "all"],
    ["mine", "mine"],
    [ORG_A, ORG_A],
    ["org-left", "all"],
  ])("v=%j counts as %s", (value, scope) => {
    expect(resolveVaultScope(value, FIXTURE_VAULT.organizations)).toBe(scope);
  });

  it.each([
    ["all", "All vaults"],
    ["mine", "My vault"],
    [ORG_A, "Acme"],
    ["org-left", "Organization"],
  ])("label of %s", (scope, label) => {
    expect(vaultScopeLabel(scope, maps.orgs)).toBe(label);
  });
});

describe("vaultFilterTitle", () => {
  const typeTitle = (kind: number) => ITEM_TYPE_INFO[kind as 1]?.plural ?? "Items";
  it.each([
    [null, "Vault"],
    ["all", "All items"],
    ["favorites", "Favorites"],
    ["trash", "Trash"],
    ["totp", "Verification codes"],
    ["type:4", "Identities"],
    ["type:9", "Items"],
    ["folder:f-home", "Home"],
    ["folder:gone", "Folder"],
    ["folder:none", "No folder"],
    ["collection:c-b1", "Team B"],
    ["collection:gone", "Collection"],
    ["org:org-b", "Beta"],
    ["org:gone", "Organization"],
    ["org:mine", "My vault"],
  ])("%s", (text, title) => {
    expect(vaultFilterTitle(parseVaultFilter(text), maps, typeTitle)).toBe(title);
  });
});

describe("countVault", () => {
  it("counts live items of the scope and the scope's trash", () => {
    const all = countVault(items, "all");
    expect(Object.fromEntries(all.scopes)).toEqual({ all: 7, mine: 4, [ORG_A]: 2, "org-b": 1 });
    // The favourite in the trash counts in Trash, not in Favorites.
    expect(all).toMatchObject({ all: 7, favorites: 1, totp: 2, trash: 1 });
    expect(Object.fromEntries(all.types)).toEqual({ 1: 3, 2: 1, 3: 1, 4: 1, 5: 1 });
    expect(Object.fromEntries(all.folders)).toEqual({ "f-work": 1, "": 6 });
    expect(Object.fromEntries(all.collections)).toEqual({ "c-a1": 2, "c-a2": 1, "c-b1": 1 });
  });

  it("narrows everything but the scope counts to the scope", () => {
    const acme = countVault(items, ORG_A);
    expect(acme.scopes.get("all")).toBe(7);
    expect(acme).toMatchObject({ all: 2, favorites: 0, totp: 0, trash: 0 });
    expect(countVault(items, "mine")).toMatchObject({ all: 4, trash: 1, totp: 1 });
  });
});
