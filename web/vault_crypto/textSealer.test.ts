import { randomBytes } from "node:crypto";
import { describe, expect, it } from "vitest";
import {
  CipherKind,
  decryptCipher,
  type DecryptedCipher,
  encryptCipher,
  FieldKind,
  SymmetricKey,
  type UnlockedKeys,
  updatePasswordHistory,
} from "./index";
import { nativeDecrypt } from "./test/nativeCipher";
import { KINDS, ODD_VALUES, otherClientItem, storedTexts, textsOf } from "./test/otherClientItem";

const userKeyBytes = new Uint8Array(randomBytes(64));
const orgKeyBytes = new Uint8Array(randomBytes(64));
const keys: UnlockedKeys = {
  userKey: new SymmetricKey(userKeyBytes),
  orgKeys: new Map([["org-1", new SymmetricKey(orgKeyBytes)]]),
};

/** Every text a user can change in the form, by the place its encrypted text takes in the body. */
function editablePlaces(item: DecryptedCipher): [string, (item: DecryptedCipher, value: string) => void][] {
  const places: [string, (item: DecryptedCipher, value: string) => void][] = [
    ["name", (i, v) => void (i.name = v)],
    ["notes", (i, v) => void (i.notes = v)],
  ];
  item.fields.forEach((_, n) => {
    places.push([`fields.${n}.name`, (i, v) => void (i.fields[n].name = v)]);
    if (item.fields[n].type !== FieldKind.Linked) places.push([`fields.${n}.value`, (i, v) => void (i.fields[n].value = v)]);
  });
  for (const name of ["username", "password", "totp"] as const) {
    if (item.login) places.push([`login.${name}`, (i, v) => void (i.login![name] = v)]);
  }
  item.login?.uris.forEach((_, n) => places.push([`login.uris.${n}.uri`, (i, v) => void (i.login!.uris[n].uri = v)]));
  for (const name of Object.keys(item.card ?? {}) as (keyof NonNullable<DecryptedCipher["card"]>)[]) {
    places.push([`card.${name}`, (i, v) => void (i.card![name] = v)]);
  }
  for (const name of Object.keys(item.identity ?? {}) as (keyof NonNullable<DecryptedCipher["identity"]>)[]) {
    places.push([`identity.${name}`, (i, v) => void (i.identity![name] = v)]);
  }
  for (const name of Object.keys(item.sshKey ?? {}) as (keyof NonNullable<DecryptedCipher["sshKey"]>)[]) {
    places.push([`sshKey.${name}`, (i, v) => void (i.sshKey![name] = v)]);
  }
  return places;
}

const CASES = ODD_VALUES.flatMap(([value, odd]) => KINDS.map(([kind, type]) => [value, kind, type, odd] as const));

describe("a save of another client's item", () => {
  it.each(CASES)("with %s in every text of %s sends each text it does not change as it was stored", async (_value, _kind, type, odd) => {
    const server = otherClientItem(userKeyBytes, type, odd);
    const stored = await decryptCipher(server, keys);
    expect(stored.decryptionFailed).toBeUndefined();
    const before = storedTexts(server);
    const places = editablePlaces(stored);
    for (const [place, edit] of places) {
      const edited = structuredClone(stored);
      edit(edited, "typed by the user");
      const sent = textsOf(await encryptCipher(edited, keys, server));
      const changed = place.endsWith(".uri") ? [place, `${place}Checksum`] : [place];
      expect(Object.keys(sent).sort(), place).toEqual(Object.keys(before).sort());
      for (const [at, text] of Object.entries(before)) {
        if (changed.includes(at)) expect(sent[at], at).not.toBe(text);
        else expect(sent[at], `${at} after an edit of ${place}`).toBe(text);
      }
      const itemKey = new Uint8Array(nativeDecrypt(userKeyBytes, server.key!));
      expect(nativeDecrypt(itemKey, sent[place] as string).toString(), place).toBe("typed by the user");
    }
    // Each of these edits is one place; a place no edit reaches would go unchecked.
    expect(places.length).toBe(Object.keys(before).filter((at) => !/^(key|attachments2\.|passwordHistory\.)|Checksum$/.test(at)).length);
  });

  it.each(ODD_VALUES)("keeps a replaced password with %s in the history as it was stored", async (_value, odd) => {
    const server = otherClientItem(userKeyBytes, CipherKind.Login, odd);
    const stored = await decryptCipher(server, keys);
    const edited = structuredClone(stored);
    edited.login!.password = "new password";
    const body = await encryptCipher(updatePasswordHistory(edited, stored), keys, server);
    expect(body.passwordHistory!.map((entry) => entry.password)).toEqual([
      server.login!.password,
      ...server.passwordHistory!.map((entry) => entry.password),
    ]);
  });

  it.each(ODD_VALUES)("moves an item with %s to an organisation with every text's bytes as they were", async (_value, odd) => {
    const server = otherClientItem(userKeyBytes, CipherKind.Login, odd);
    const stored = await decryptCipher(server, keys);
    const body = await encryptCipher({ ...stored, organizationId: "org-1", key: null }, keys, server);
    const itemKey = new Uint8Array(nativeDecrypt(userKeyBytes, server.key!));
    const before = storedTexts(server);
    const sent = textsOf(body);
    delete before.key;
    expect(Object.keys(sent).sort()).toEqual(Object.keys(before).sort());
    for (const [at, text] of Object.entries(before)) {
      expect(sent[at], at).not.toBe(text);
      expect(nativeDecrypt(orgKeyBytes, sent[at] as string).toString("base64"), at).toBe(
        nativeDecrypt(itemKey, text as string).toString("base64"),
      );
    }
  });

  it("takes nothing from the stored form of another item", async () => {
    const server = otherClientItem(userKeyBytes, CipherKind.Login, ODD_VALUES[0][1]);
    const stored = await decryptCipher(server, keys);
    const before = Object.values(storedTexts(server));
    const sent = textsOf(await encryptCipher({ ...stored, id: "" }, keys, server));
    expect(Object.entries(sent).filter(([at, text]) => at !== "key" && before.includes(text))).toEqual([]);
  });

  it("takes a text the user set to what another field was stored as, encrypted anew", async () => {
    const server = otherClientItem(userKeyBytes, CipherKind.Login, ODD_VALUES[1][1]);
    const stored = await decryptCipher(server, keys);
    const body = await encryptCipher({ ...stored, notes: stored.name }, keys, server);
    expect(body.name).toBe(server.name);
    expect(body.notes).not.toBe(server.name);
    expect(body.notes).not.toBe(server.notes);
  });
});
