import { describe, expect, it } from "vitest";
import { FIXTURE_VAULT, login, ORG_A } from "../vault_items/test/fixtureVault";
import { CipherKind, encryptCipher, FieldKind, SymmetricKey, UriMatchMode } from "../vault_crypto";
import { detectCardBrand, EXPIRY_MONTHS } from "./editChoices";
import {
  backTarget,
  cloneItem,
  COLLECTION_REQUIRED_MESSAGE,
  collectionsChanged,
  initialWorkingCopy,
  NAME_REQUIRED_MESSAGE,
  readNewItemQuery,
  savedItemPath,
  validationError,
  withFieldType,
} from "./itemFormRules";

const start = (search: string, defaultMatch: UriMatchMode | null = null) =>
  initialWorkingCopy(null, FIXTURE_VAULT, readNewItemQuery(search), defaultMatch);

describe("the working copy of a new item", () => {
  it.each([
    ["?type=3&folderId=f-work", CipherKind.Card, "f-work", null, []],
    ["", CipherKind.Login, null, null, []],
    ["?type=abc", CipherKind.Login, null, null, []],
    ["?type=0", CipherKind.Login, null, null, []],
    ["?type=5&type=2", CipherKind.SshKey, null, null, []],
    ["?collectionId=c-a1", CipherKind.Login, null, ORG_A, ["c-a1"]],
    // A collection the vault does not hold: a personal item, whatever organizationId says.
    ["?collectionId=nope&organizationId=org-b", CipherKind.Login, null, null, ["nope"]],
    ["?organizationId=org-b", CipherKind.Login, null, "org-b", []],
  ])("%j gives kind %i, folder %j, owner %j, collections %j", (search, kind, folder, owner, collections) => {
    const { cipher, collectionIds } = start(search);
    expect([cipher.type, cipher.folderId, cipher.organizationId, collectionIds]).toEqual([kind, folder, owner, collections]);
  });

  it("starts a login with one empty website entry matched by the settings' default", () => {
    expect(start("?type=1", UriMatchMode.Exact).cipher.login!.uris).toEqual([{ uri: "", match: UriMatchMode.Exact }]);
  });
});

describe("clones", () => {
  it("copy the contents but not the attachments, history, key, dates or id", () => {
    const source = {
      ...login(
        "src",
        { uris: [{ uri: "https://a.example", match: null }], hasPasskey: true },
        { name: "Mail", reprompt: 1, favorite: true },
      ),
      attachments: [{ id: "a1", url: "/a", fileName: "f", key: null, size: 1, sizeName: "1 B" }],
      passwordHistory: [{ password: "old", lastUsedDate: "2026-01-01T00:00:00Z" }],
      key: "2.key",
      revisionDate: "2026-02-01T00:00:00Z",
      creationDate: "2026-01-01T00:00:00Z",
      unread: { archivedDate: "2026-01-03T00:00:00Z", newerMember: 1 },
    };
    const clone = cloneItem(source);
    expect(clone).toMatchObject({
      id: "",
      name: "Mail - Clone",
      attachments: [],
      passwordHistory: [],
      key: null,
      revisionDate: "",
      creationDate: "",
    });
    expect([clone.reprompt, clone.favorite, clone.login!.uris, clone.unread]).toEqual([1, true, source.login!.uris, { newerMember: 1 }]);
    clone.login!.uris[0].uri = "changed";
    expect(source.login!.uris[0].uri).toBe("https://a.example");
    const fromQuery = initialWorkingCopy(null, { ...FIXTURE_VAULT, ciphers: [source] }, readNewItemQuery("?clone=src"), null);
    expect(fromQuery.cipher.name).toBe("Mail - Clone");
  });
});

describe("a clone of an item with a passkey", () => {
  it("leaves the passkey with the source and sends none", async () => {
    const passkeys = { credentials: [{ credentialId: "2.cred|iv|mac", counter: "2.count|iv|mac" }], organizationId: null, key: null };
    const source = login("src", { hasPasskey: true, passkeys }, { name: "Site" });
    const clone = cloneItem(source);
    expect(clone.login).toMatchObject({ hasPasskey: false, passkeys: null });
    expect(source.login).toMatchObject({ hasPasskey: true, passkeys });
    const body = await encryptCipher(clone, { userKey: SymmetricKey.generate(), orgKeys: new Map() });
    expect(body.login).not.toHaveProperty("fido2Credentials");
  });
});

describe("validation", () => {
  const item = login("x", {}, { name: "Name" });
  it.each([
    ["a name of spaces", { ...item, name: "   " }, true, ["c"], NAME_REQUIRED_MESSAGE],
    ["a new organisation item without a collection", { ...item, organizationId: ORG_A }, true, [], COLLECTION_REQUIRED_MESSAGE],
    ["an edited organisation item without a collection", { ...item, organizationId: ORG_A }, false, [], null],
    ["a personal item", item, true, [], null],
  ])("%s", (_case, cipher, isNew, collections, expected) => {
    expect(validationError(cipher, isNew, collections)).toBe(expected);
  });

  it("updates collections only for an edited organisation item with another, non-empty choice", () => {
    const edited = login("x", {}, { organizationId: ORG_A, collectionIds: ["c-a1", "c-a2"] });
    expect(collectionsChanged(edited, edited, [])).toBe(false);
    expect(collectionsChanged(edited, edited, ["c-a2", "c-a1"])).toBe(false);
    expect(collectionsChanged(edited, edited, ["c-a1"])).toBe(true);
    expect(collectionsChanged(null, edited, ["c-a1"])).toBe(false);
  });
});

describe("addresses", () => {
  it("goes back and on with the list's keys only", () => {
    const search = "?v=mine&f=all&q=mail&type=1&clone=x&folderId=f&organizationId=o&collectionId=c";
    expect(backTarget(null, search)).toBe("/vault?v=mine&f=all&q=mail");
    expect(backTarget(login("id 1", {}), "?q=a&clone=x")).toBe("/vault/id%201?q=a");
    expect(savedItemPath("new-id", search)).toBe("/vault/new-id?v=mine&f=all&q=mail");
  });
});

describe("custom field types", () => {
  const hidden = { name: "pin", value: "1234", type: FieldKind.Hidden, linkedId: null };
  it.each([
    [FieldKind.Boolean, "false", null],
    [FieldKind.Text, "1234", null],
    [FieldKind.Linked, "", 100],
    [FieldKind.Hidden, "1234", null],
  ])("Hidden to %i gives value %j, linked %j", (type, value, linkedId) => {
    expect(withFieldType(hidden, type)).toEqual({ name: "pin", type, value, linkedId });
  });
});

describe("detectCardBrand", () => {
  it.each([
    ["4111 1111", "Visa"],
    ["2221000000000009", "Mastercard"],
    ["5500", "Mastercard"],
    ["2720", "Mastercard"],
    ["3782", "Amex"],
    ["6011000", "Discover"],
    ["6500", "Discover"],
    ["30569309025904", "Diners Club"],
    ["3600", "Diners Club"],
    ["3530111333300000", "JCB"],
    ["6304000000000000", ""],
    ["2800", ""],
    ["", ""],
  ])("%j is %j", (number, brand) => {
    expect(detectCardBrand(number)).toBe(brand);
  });

  it("names the months with two digits and stores them without", () => {
    expect(EXPIRY_MONTHS[0]).toEqual({ label: "01 - January", value: "1" });
    expect(EXPIRY_MONTHS[11]).toEqual({ label: "12 - December", value: "12" });
  });
});
