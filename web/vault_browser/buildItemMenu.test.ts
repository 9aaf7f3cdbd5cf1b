import { describe, expect, it } from "vitest";
import { CipherKind, newCipher } from "../vault_crypto";
import { buildItemMenu } from "./buildItemMenu";
import { item, login } from "../vault_items/test/fixtureVault";
import type { ItemActions } from "../vault_items/useItemActions";

describe("buildItemMenu", () => {
  const visible = (cipher: Parameters<typeof buildItemMenu>[0]) =>
    buildItemMenu(cipher, {} as ItemActions)
      .filter((entry) => !entry.hidden)
      .map((entry) => entry.label);

  it.each([
    [
      "a full login",
      login(
        "l",
        { username: "u", password: "p", totp: "x", uris: [{ uri: "https://a.example", match: null, verified: true }] },
        { favorite: true },
      ),
      ["Copy username", "Copy password", "Copy verification code", "Launch website", "Unfavorite", "Edit", "Clone", "Delete"],
    ],
    [
      "a login whose password may not be seen",
      login("l", { password: "p" }, { viewPassword: false }),
      ["Favorite", "Edit", "Clone", "Delete"],
    ],
    [
      "a card",
      item(CipherKind.Card, { id: "c", card: { ...newCipher(CipherKind.Card).card!, number: "1", code: "2" } }),
      ["Copy number", "Copy security code", "Favorite", "Edit", "Clone", "Delete"],
    ],
    ["a note", item(CipherKind.SecureNote, { id: "n", notes: "text" }), ["Copy note", "Favorite", "Edit", "Clone", "Delete"]],
    ["an identity with notes", item(CipherKind.Identity, { id: "i", notes: "text" }), ["Favorite", "Edit", "Clone", "Delete"]],
    ["an organisation item the user may not edit", login("o", {}, { organizationId: "org", edit: false }), ["Favorite"]],
    ["an item in the trash", login("t", { username: "u" }, { deletedDate: "2026-01-01" }), ["Restore", "Delete permanently"]],
    ["a read-only item in the trash", login("t", {}, { deletedDate: "2026-01-01", edit: false }), ["Restore"]],
  ])("%s", (_, cipher, labels) => {
    expect(visible(cipher)).toEqual(labels);
  });
});
