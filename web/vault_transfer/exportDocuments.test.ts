import { createDecipheriv, createHmac, pbkdf2Sync } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { CipherKind, DECRYPTION_FAILED_NAME, decryptText, emptyVault, newCipher, SymmetricKey } from "../vault_crypto";
import {
  csvCell,
  exportAccountEncryptedJson,
  exportCsv,
  exportFileName,
  exportPasswordProtectedJson,
  exportPlainJson,
} from "./exportDocuments";
import { toExportItem, unreadableForExport } from "./exportItem";
import { FOLDERS, fixtureItems, fixtureSync } from "./test/fixtureVault";

const GOLDEN = join(import.meta.dirname, "test", "golden");

/** Compares with the stored file; `UPDATE_GOLDEN=1` writes it instead. */
function golden(name: string, text: string): void {
  const path = join(GOLDEN, name);
  if (process.env.UPDATE_GOLDEN) writeFileSync(path, text);
  expect(text).toBe(readFileSync(path, "utf8"));
}

// An implementation of the protected form's reading of its own, on Node's crypto.
function openProtected(file: Record<string, unknown>, password: string): string {
  const secret = pbkdf2Sync(Buffer.from(password, "utf8"), Buffer.from(file.salt as string, "utf8"), 600000, 32, "sha256");
  const expand = (info: string) =>
    createHmac("sha256", secret)
      .update(Buffer.concat([Buffer.from(info), Buffer.from([1])]))
      .digest();
  const [encKey, macKey] = [expand("enc"), expand("mac")];
  const open = (value: string): string => {
    expect(value.startsWith("2.")).toBe(true);
    const [iv, data, mac] = value
      .slice(2)
      .split("|")
      .map((part) => Buffer.from(part, "base64"));
    const expected = createHmac("sha256", macKey)
      .update(Buffer.concat([iv, data]))
      .digest();
    if (!expected.equals(mac)) throw new Error("wrong password: the MAC does not match");
    const decipher = createDecipheriv("aes-256-cbc", encKey, iv);
    return Buffer.concat([decipher.update(data), decipher.final()]).toString("utf8");
  };
  expect(open(file.encKeyValidation_DO_NOT_EDIT as string)).toMatch(
    /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
  );
  return open(file.data as string);
}

describe("the export documents of one vault", () => {
  it("plain JSON: personal live items only, every folder, members in order, two-space layout, no final line end", () => {
    const text = exportPlainJson(fixtureItems(), FOLDERS);
    golden("plain.json", text);
    expect(text.endsWith("}")).toBe(true);
    const items = JSON.parse(text).items;
    expect(items.map((item: { name: string }) => item.name)).toEqual([
      "Bank card",
      "GitHub",
      "Passport",
      "  Padded name",
      "Server key",
      "Wi-Fi",
    ]);
    expect("fields" in items[0]).toBe(false);
    expect(text).toContain('"country": "Ísland"');
  });

  it("CSV: logins and notes only, quoted where needed", () => {
    golden("vault.csv", exportCsv(fixtureItems(), FOLDERS));
  });

  it("account restricted: the server's items as they came, less what belongs to this device, with a validation under the user key", async () => {
    const userKey = SymmetricKey.generate();
    const sync = fixtureSync();
    const text = await exportAccountEncryptedJson(sync.ciphers, sync.folders, userKey);
    const file = JSON.parse(text);
    expect(await decryptText(file.encKeyValidation_DO_NOT_EDIT, userKey)).toMatch(/^[0-9a-f-]{36}$/);
    golden("account.json", text.replace(file.encKeyValidation_DO_NOT_EDIT, "<validation>"));
  });

  it("password protected: readable by an independent implementation, fresh salt and IVs each time, a wrong password refused", async () => {
    const plain = exportPlainJson(fixtureItems(), FOLDERS);
    const [first, second] = [
      JSON.parse(await exportPasswordProtectedJson(plain, "file pw")),
      JSON.parse(await exportPasswordProtectedJson(plain, "file pw")),
    ];
    expect(Object.keys(first)).toEqual([
      "encrypted",
      "passwordProtected",
      "salt",
      "kdfType",
      "kdfIterations",
      "kdfMemory",
      "kdfParallelism",
      "encKeyValidation_DO_NOT_EDIT",
      "data",
    ]);
    expect(first).toMatchObject({
      encrypted: true,
      passwordProtected: true,
      kdfType: 0,
      kdfIterations: 600000,
      kdfMemory: null,
      kdfParallelism: null,
    });
    expect(first.salt).toMatch(/^[A-Za-z0-9+/]{22}==$/);
    expect(first.salt).not.toBe(second.salt);
    const ivOf = (value: string) => value.split("|")[0];
    expect(ivOf(first.data)).not.toBe(ivOf(second.data));
    expect(ivOf(first.encKeyValidation_DO_NOT_EDIT)).not.toBe(ivOf(second.encKeyValidation_DO_NOT_EDIT));
    expect(openProtected(first, "file pw")).toBe(readFileSync(join(GOLDEN, "plain.json"), "utf8"));
    expect(() => openProtected(first, "File pw")).toThrow("wrong password");
  }, 30_000);
});

describe("export edge cases", () => {
  it("an empty vault gives empty lists and a CSV of the header alone", () => {
    const vault = emptyVault();
    expect(exportPlainJson(vault.ciphers, vault.folders)).toBe('{\n  "encrypted": false,\n  "folders": [],\n  "items": []\n}');
    expect(exportCsv([], [])).toBe("folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp");
  });

  it("leaves out items and folders that could not be decrypted, and counts them", () => {
    const broken = { ...newCipher(CipherKind.SecureNote), id: "x", name: DECRYPTION_FAILED_NAME, decryptionFailed: true as const };
    const brokenFolder = { id: "bf", name: DECRYPTION_FAILED_NAME, revisionDate: "", decryptionFailed: true as const };
    const inFolder = { ...newCipher(CipherKind.SecureNote), id: "y", name: "Kept", folderId: "bf" };
    const items = [broken, inFolder, { ...broken, id: "z", deletedDate: "2025-01-01T00:00:00Z" }];
    expect(unreadableForExport(items, [brokenFolder, ...FOLDERS])).toEqual({ items: 1, folders: 1 });
    const text = exportPlainJson(items, [brokenFolder]);
    expect(text).not.toContain(DECRYPTION_FAILED_NAME);
    expect(JSON.parse(text).items.map((item: { id: string }) => item.id)).toEqual(["y"]);
    expect(exportCsv(items, [brokenFolder]).split("\n")[1]).toBe(",,note,Kept,,,0,,,,");
  });

  it.each([
    [null, ""],
    [undefined, ""],
    [0, "0"],
    ["  spaced  ", "  spaced  "],
    ['say "hi"', '"say ""hi"""'],
    ["a,b", '"a,b"'],
    ["line\nend", '"line\nend"'],
    ["carriage\rreturn", '"carriage\rreturn"'],
  ])("csvCell(%j) is %j", (value, cell) => {
    expect(csvCell(value)).toBe(cell);
  });

  it("an item whose details are missing gets no kind member, a note still its {type: 0}", () => {
    const login = { ...newCipher(CipherKind.Login), login: null };
    expect(Object.keys(toExportItem(login))).not.toContain("login");
    expect(toExportItem(newCipher(CipherKind.SecureNote)).secureNote).toEqual({ type: 0 });
  });

  it.each([
    ["json", "quillock_export_2025-09-141234.json"],
    ["csv", "quillock_export_2025-09-141234.csv"],
    ["encrypted_json", "quillock_export_encrypted_2025-09-141234.json"],
  ] as const)("names a %s export after the UTC minute", (format, name) => {
    expect(exportFileName(format, new Date("2025-09-14T12:34:56.789Z"))).toBe(name);
  });
});
