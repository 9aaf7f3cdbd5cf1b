import { describe, expect, it, vi } from "vitest";
import { CipherKind, newCipher } from "../vault_crypto";
import { listVaultItems } from "./listVaultItems";
import { FIXTURE_VAULT, ids, item } from "../vault_items/test/fixtureVault";
import { matchesVaultFilter, parseVaultFilter } from "./vaultFilter";
import { buildVaultSearchIndexSoon, hasVaultSearchIndex, matchesVaultSearch, vaultSearchIndex } from "./vaultSearch";

// An id and a card number that only match once the text is complete, where
// narrowing from the shorter text's result would lose them.
const extra = [
  item(CipherKind.Card, { id: "4411", name: "plain", card: { ...newCipher(CipherKind.Card).card!, number: "5500000000004411" } }),
  item(CipherKind.SecureNote, { id: "abc-1", name: "zzz" }),
];
const scoped = [...FIXTURE_VAULT.ciphers, ...extra];

function fresh(filterText: string | null, search: string) {
  const filter = parseVaultFilter(filterText);
  const inEffect = filter ?? (search ? null : { kind: "all" as const });
  return ids(scoped.filter((i) => matchesVaultFilter(i, inEffect) && matchesVaultSearch(i, search)));
}

describe("listVaultItems", () => {
  it.each([
    [null, ["g", "gi", "git", "gith", "github"]],
    [null, ["4", "44", "441", "4411"]],
    [null, ["a", "ab", "abc", "abc-", "abc-1"]],
    [null, ["o", "oc", "o", "ot", "  ot  ", ""]],
    ["type:1", ["b", "ba", "ban", "bank", "banks"]],
    ["trash", ["g", "go", "gon", "gone"]],
  ])("with filter %j, typing step by step lists what a fresh search lists", (filterText, steps) => {
    const filter = parseVaultFilter(filterText);
    let listing = listVaultItems(scoped, filter, "");
    for (const text of steps) {
      listing = listVaultItems(scoped, filter, text, listing);
      expect(ids(listing.items), text).toEqual(fresh(filterText, text));
    }
  });

  it("starts over when the scoped list or the filter is another", () => {
    const filter = parseVaultFilter("all");
    const first = listVaultItems(scoped, filter, "git");
    expect(ids(listVaultItems(FIXTURE_VAULT.ciphers, filter, "gith", first).items)).toEqual(["github"]);
    expect(ids(listVaultItems(scoped, parseVaultFilter("trash"), "o", listVaultItems(scoped, filter, "o")).items)).toEqual(["old"]);
  });

  it("keeps the items array while the keystrokes list the same items, so the list is not drawn again", () => {
    const twins = [
      item(CipherKind.SecureNote, { id: "n1", name: "alpha one" }),
      item(CipherKind.SecureNote, { id: "n2", name: "alpha two" }),
    ];
    let listing = listVaultItems(twins, null, "");
    for (const text of ["a", "al", "alpha", "alpha "]) {
      const next = listVaultItems(twins, null, text, listing);
      expect(next.items, text).toBe(listing.items);
      listing = next;
    }
    expect(ids(listVaultItems(twins, null, "alpha t", listing).items)).toEqual(["n2"]);
  });

  it("keeps the order of the scoped list", () => {
    expect(ids(listVaultItems(scoped, null, "e").items)).toEqual(fresh(null, "e"));
  });
});

describe("the search index built in the background", () => {
  it("gives the same index as a build at once, whether a search finishes it or the slices do", () => {
    vi.useFakeTimers();
    try {
      const built = vaultSearchIndex([...FIXTURE_VAULT.ciphers]);
      const early = [...FIXTURE_VAULT.ciphers];
      buildVaultSearchIndexSoon(early, 2, undefined, 0);
      vi.advanceTimersToNextTimer();
      expect(vaultSearchIndex(early)).toEqual(built);
      vi.runAllTimers();
      expect(vaultSearchIndex(early)).toEqual(built);

      const sliced = [...FIXTURE_VAULT.ciphers];
      const onBuilt = vi.fn();
      buildVaultSearchIndexSoon(sliced, 2, onBuilt, 0);
      vi.advanceTimersToNextTimer();
      expect(hasVaultSearchIndex(sliced)).toBe(false);
      expect(onBuilt).not.toHaveBeenCalled();
      vi.runAllTimers();
      expect(hasVaultSearchIndex(sliced)).toBe(true);
      expect(onBuilt).toHaveBeenCalledOnce();
      expect(vaultSearchIndex(sliced)).toEqual(built);
      expect(built.cards.length).toBeGreaterThan(0);

      // A turn goes on past its slice while it has time left: the whole index at once.
      const quick = [...FIXTURE_VAULT.ciphers];
      const quickBuilt = vi.fn();
      buildVaultSearchIndexSoon(quick, 2, quickBuilt, 60_000);
      vi.advanceTimersToNextTimer();
      expect(quickBuilt).toHaveBeenCalledOnce();
      expect(vaultSearchIndex(quick)).toEqual(built);
    } finally {
      vi.useRealTimers();
    }
  });
});
