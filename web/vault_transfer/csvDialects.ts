// The CSV formats: the matching table of this program's own export and the
// password files of the browsers and of a generic shape.
import { CipherKind, type CustomField, type DecryptedCipher, FieldKind, newCipher } from "../vault_crypto";
import { ImportCollector, type ImportParseResult } from "./importResult";
import type { CsvRecord } from "./parseCsv";

/** An item without any details filled, URIs included. */
function blankItem(type: CipherKind): DecryptedCipher {
  const cipher = newCipher(type);
  if (cipher.login) cipher.login.uris = [];
  return cipher;
}

/** "github.com" for "https://www.github.com/login"; the text itself when it is no address, "--" when empty. */
export function nameFromUrl(text: string): string {
  try {
    const url = new URL(text.includes("://") ? text : "https://" + text);
    return url.hostname.startsWith("www.") ? url.hostname.slice(4) : url.hostname;
  } catch {
    return text === "" ? "--" : text;
  }
}

function customFields(cell: string): CustomField[] {
  const fields: CustomField[] = [];
  for (const raw of cell.split("\n")) {
    const line = raw.endsWith("\r") ? raw.slice(0, -1) : raw;
    if (line === "") continue;
    const split = line.indexOf(": ");
    const named = split > 0;
    fields.push({
      name: named ? line.slice(0, split) : line,
      value: named ? line.slice(split + 2) : "",
      type: FieldKind.Text,
      linkedId: null,
    });
  }
  return fields;
}

export function parseBitwardenCsv(records: readonly CsvRecord[]): ImportParseResult {
  const collector = new ImportCollector();
  for (const record of records) {
    const cipher = blankItem(record.type === "note" ? CipherKind.SecureNote : CipherKind.Login);
    cipher.name = record.name || "--";
    cipher.notes = record.notes ?? "";
    cipher.favorite = record.favorite === "1";
    cipher.reprompt = Number(record.reprompt) === 1 ? 1 : 0;
    if (record.fields) cipher.fields = customFields(record.fields);
    if (cipher.login) {
      cipher.login.username = record.login_username ?? "";
      cipher.login.password = record.login_password ?? "";
      cipher.login.totp = record.login_totp ?? "";
      cipher.login.uris = (record.login_uri ?? "")
        .split(",")
        .map((uri) => uri.trim())
        .filter((uri) => uri !== "")
        .map((uri) => ({ uri, match: null }));
    }
    collector.add(cipher, record.folder);
  }
  return collector.result;
}

const ALIASES = {
  url: ["url", "login_uri", "website", "uri"],
  username: ["username", "login_username", "login", "email"],
  password: ["password", "login_password"],
  totp: ["totp", "otp"],
  notes: ["note", "notes", "extra"],
  folder: ["folder", "grouping"],
} as const;

/** The first column of the chain that the header has, even when its cell is empty. */
function aliased(record: CsvRecord, chain: readonly string[]): string {
  for (const column of chain) if (column in record) return record[column];
  return "";
}

export function parseBrowserCsv(records: readonly CsvRecord[], skipBrowserPages: boolean): ImportParseResult {
  const collector = new ImportCollector();
  for (const record of records) {
    const url = aliased(record, ALIASES.url);
    // Firefox lists its own pages' logins under chrome:// addresses.
    if (skipBrowserPages && url.startsWith("chrome://")) continue;
    const cipher = blankItem(CipherKind.Login);
    cipher.name = record.name || record.title || nameFromUrl(url);
    cipher.notes = aliased(record, ALIASES.notes);
    cipher.login!.username = aliased(record, ALIASES.username);
    cipher.login!.password = aliased(record, ALIASES.password);
    cipher.login!.totp = aliased(record, ALIASES.totp);
    if (url !== "") cipher.login!.uris = [{ uri: url, match: null }];
    collector.add(cipher, aliased(record, ALIASES.folder));
  }
  return collector.result;
}
