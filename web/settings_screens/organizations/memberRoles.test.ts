import { describe, expect, it } from "vitest";
import { countOf } from "./counts";
import { inviteAddresses, refusedAddressesMessage } from "./inviteAddresses";
import { isOrgAdmin, isOrgOwner, memberRoleLabel, memberStatusLabel, roleTakesCollections } from "./memberRoles";

describe("member roles", () => {
  // role, label, admin (edits collections, sees members), owner (deletes rather than leaves), given collections
  it.each([
    [0, "Owner", true, true, false],
    [1, "Admin", true, false, false],
    [2, "User", false, false, true],
    [3, "Manager", false, false, true],
    [4, "Manager", false, false, true],
    [7, "User", false, false, false],
    [-1, "User", false, false, false],
  ])("role %i reads %s", (role, label, admin, owner, collections) => {
    expect(memberRoleLabel(role)).toBe(label);
    expect(isOrgAdmin(role)).toBe(admin);
    expect(isOrgOwner(role)).toBe(owner);
    expect(roleTakesCollections(role)).toBe(collections);
  });

  it.each([
    [-1, "Revoked"],
    [0, "Invited"],
    [1, "Needs confirmation"],
    [2, "Confirmed"],
    [3, ""],
    [-2, ""],
  ])("status %i reads %j", (status, label) => {
    expect(memberStatusLabel(status)).toBe(label);
  });
});

describe("invited addresses", () => {
  it.each([
    ["a@x.test", ["a@x.test"], []],
    ["a@x.test, b@x.test;c@x.test", ["a@x.test", "b@x.test", "c@x.test"], []],
    ["a@x.test\nb@x.test\r\n\tc@x.test  d@x.test", ["a@x.test", "b@x.test", "c@x.test", "d@x.test"], []],
    [" ,; a@x.test ;;, ", ["a@x.test"], []],
    // The server would invite the first and refuse the rest of one request.
    ["a@x.test, A@X.test; a@x.test", ["a@x.test"], []],
    ["B@x.test b@x.test a@x.test", ["B@x.test", "a@x.test"], []],
    // The server would make a member of any text.
    ["not-an-email, new1@quillock.test", ["not-an-email", "new1@quillock.test"], ["not-an-email"]],
    [
      "a@x, @x.test, a@.test b@x.test x.test@",
      ["a@x", "@x.test", "a@.test", "b@x.test", "x.test@"],
      ["a@x", "@x.test", "a@.test", "x.test@"],
    ],
    ["oops, OOPS", ["oops"], ["oops"]],
    ["", [], []],
    [" ,;\n\t ", [], []],
  ])("%j gives %j, refusing %j", (text, addresses, refused) => {
    expect(inviteAddresses(text)).toEqual({ addresses, refused });
  });

  it.each([
    [["oops"], "Not an email address: oops"],
    [["oops", "a@x"], "Not email addresses: oops, a@x"],
  ])("names %j", (refused, message) => {
    expect(refusedAddressesMessage(refused)).toBe(message);
  });
});

describe("counts", () => {
  it.each([
    [0, "item", "0 items"],
    [1, "item", "1 item"],
    [2, "item", "2 items"],
    [1, "collection", "1 collection"],
    [1, "shared item", "1 shared item"],
    [3, "shared item", "3 shared items"],
  ])("%i %s", (n, noun, text) => {
    expect(countOf(n, noun)).toBe(text);
  });
});
