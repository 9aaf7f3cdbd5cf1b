import { describe, expect, it } from "vitest";
import { FieldKind, SymmetricKey } from "../vault_crypto";
import { nameFromUrl } from "./csvDialects";
import { parseImportFile } from "./parseImportFile";

const keys = { userKey: SymmetricKey.generate() };

/** The parts of each item a table compares. */
async function read(format: Parameters<typeof parseImportFile>[0], text: string) {
  const result = await parseImportFile(format, text, keys);
  return {
    items: result.ciphers.map((c) => ({
      type: c.type,
      name: c.name,
      notes: c.notes,
      ...(c.login
        ? { username: c.login.username, password: c.login.password, totp: c.login.totp, uris: c.login.uris.map((u) => u.uri) }
        : {}),
    })),
    folders: result.folders,
    relations: result.folderRelationships,
  };
}

describe("Firefox (csv)", () => {
  const header = '"url","username","password","httpRealm","formActionOrigin","guid","timeCreated","timeLastUsed","timePasswordChanged"';
  // Firefox quotes every cell and doubles the quotes inside.
  const q = (cell: string) => `"${cell.replaceAll('"', '""')}"`;
  const row = (url: string, user: string, pw: string) =>
    [url, user, pw, "", url, "{1b2c}", "1700000000000", "1700000000001", "1700000000002"].map(q).join(",");
  const file =
    [
      header,
      row("https://www.example.com", "ann", "p,w"),
      row("chrome://FirefoxAccounts", "sync", "s"),
      row("https://accounts.example.org:8443", "bob", 'q"x'),
    ].join("\r\n") + "\r\n";

  it("reads every quoted cell, names items after their host and skips the browser's own pages", async () => {
    expect((await read("firefoxcsv", file)).items).toEqual([
      { type: 1, name: "example.com", notes: "", username: "ann", password: "p,w", totp: "", uris: ["https://www.example.com"] },
      {
        type: 1,
        name: "accounts.example.org",
        notes: "",
        username: "bob",
        password: 'q"x',
        totp: "",
        uris: ["https://accounts.example.org:8443"],
      },
    ]);
  });

  it("keeps chrome:// rows in the Chromium and generic formats", async () => {
    expect((await read("chromecsv", file)).items).toHaveLength(3);
    expect((await read("genericcsv", file)).items).toHaveLength(3);
  });
});

describe("Chrome / Edge / Brave / Opera (csv)", () => {
  it("reads name, url, username, password and note, android:// addresses included", async () => {
    const file = [
      "name,url,username,password,note",
      "GitHub,https://github.com/login,octocat,pw1,",
      ",android://hash@com.example.app/,droid,pw2,from phone",
      'Bank,https://bank.example,saver,pw3,"two\nlines"',
    ].join("\n");
    expect((await read("chromecsv", file)).items).toEqual([
      { type: 1, name: "GitHub", notes: "", username: "octocat", password: "pw1", totp: "", uris: ["https://github.com/login"] },
      {
        type: 1,
        name: "com.example.app",
        notes: "from phone",
        username: "droid",
        password: "pw2",
        totp: "",
        uris: ["android://hash@com.example.app/"],
      },
      { type: 1, name: "Bank", notes: "two\nlines", username: "saver", password: "pw3", totp: "", uris: ["https://bank.example"] },
    ]);
  });
});

describe("Other (csv)", () => {
  it("reads title and website columns, aliases and folders", async () => {
    const file = [
      "Title,Website,Login,Password,OTP,Extra,Grouping",
      "Mail,mail.example.com,me,pw,SECRET,note,Work",
      ",,,pw2,,, Work",
      ",www.shop.example,,pw3,,,Work",
    ].join("\n");
    expect(await read("genericcsv", file)).toEqual({
      items: [
        { type: 1, name: "Mail", notes: "note", username: "me", password: "pw", totp: "SECRET", uris: ["mail.example.com"] },
        { type: 1, name: "--", notes: "", username: "", password: "pw2", totp: "", uris: [] },
        { type: 1, name: "shop.example", notes: "", username: "", password: "pw3", totp: "", uris: ["www.shop.example"] },
      ],
      // Folder names are taken exactly as written.
      folders: ["Work", " Work"],
      relations: [
        [0, 0],
        [1, 1],
        [2, 0],
      ],
    });
  });

  it("takes the first column of an alias chain the header has, even when its cell is empty", async () => {
    const file = "name,url,website\nA,,https://ignored.example";
    expect((await read("genericcsv", file)).items[0].uris).toEqual([]);
  });

  it("reads a file with a header and blank rows only as no items", async () => {
    expect((await read("genericcsv", "name,url\n\n , \n")).items).toEqual([]);
  });
});

describe("Bitwarden / Vaultwarden (csv)", () => {
  it("reads kinds, names, favourites, re-prompt, fields and URIs", async () => {
    const file = [
      "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp",
      'Work,1,login,GitHub,,"Recovery: a: b\r\nno separator\n\n: leading",1.0,"https://a.example, ,https://b.example",octo,pw,TOTP',
      ",0,note,Wi-Fi,Network: home,,0,,,,",
      ",,Note,,,,  1 ,,,,",
      ",,card,Card,,,x,,,,",
    ].join("\n");
    const result = await parseImportFile("bitwardencsv", file, keys);
    expect(result.ciphers.map((c) => [c.type, c.name, c.favorite, c.reprompt])).toEqual([
      [1, "GitHub", true, 1],
      [2, "Wi-Fi", false, 0],
      [1, "--", false, 1],
      [1, "Card", false, 0],
    ]);
    expect(result.ciphers[0].fields).toEqual([
      { name: "Recovery", value: "a: b", type: FieldKind.Text, linkedId: null },
      { name: "no separator", value: "", type: FieldKind.Text, linkedId: null },
      { name: ": leading", value: "", type: FieldKind.Text, linkedId: null },
    ]);
    expect(result.ciphers[0].login).toMatchObject({ username: "octo", password: "pw", totp: "TOTP" });
    expect(result.ciphers[0].login!.uris).toEqual([
      { uri: "https://a.example", match: null },
      { uri: "https://b.example", match: null },
    ]);
    expect(result.ciphers[1].notes).toBe("Network: home");
    expect(result.ciphers[1].login).toBeNull();
    expect(result.folders).toEqual(["Work"]);
  });

  it("refuses a file whose quote never closes instead of reading fewer items", async () => {
    const file = 'folder,favorite,type,name\n,,login,"One\n,,login,Two\n,,login,Three';
    await expect(parseImportFile("bitwardencsv", file, keys)).rejects.toThrow("starts on line 2 is never closed");
  });
});

describe("a quote inside an unquoted cell", () => {
  const cells = (name: string, user: string, pw: string) => [name, `https://${name.toLowerCase()}.example`, user, pw];
  it.each([
    ["chromecsv", "name,url,username,password", (cells: string[]) => cells.join(",")],
    ["firefoxcsv", "url,username,password", ([, url, user, pw]: string[]) => [url, user, pw].join(",")],
    ["genericcsv", "name,url,username,password", (cells: string[]) => cells.join(",")],
    ["bitwardencsv", "name,login_uri,login_username,login_password", (cells: string[]) => cells.join(",")],
  ] as const)("is text in %s files, and the rows after it stay rows", async (format, header, line) => {
    const file = [header, line(cells("A", "alice", 'pa"ss1')), line(cells("B", "bob", 'pa"ss2')), line(cells("C", "carol", "pw3"))].join(
      "\n",
    );
    const { items } = await read(format, file);
    expect(items.map((item) => [item.username, item.password])).toEqual([
      ["alice", 'pa"ss1'],
      ["bob", 'pa"ss2'],
      ["carol", "pw3"],
    ]);
  });

  it("keeps the quotes of a Bitwarden note", async () => {
    const { items } = await read("bitwardencsv", 'type,name,notes\nnote,Greeting,say "hi"\nnote,Other,x');
    expect(items.map((item) => item.notes)).toEqual(['say "hi"', "x"]);
  });
});

describe("nameFromUrl", () => {
  it.each([
    ["https://www.github.com/login", "github.com"],
    ["www.www.example.com", "www.example.com"],
    ["example.org:8080/path", "example.org"],
    ["", "--"],
    ["http://[not a host", "http://[not a host"],
  ])("%j gives %j", (text, name) => {
    expect(nameFromUrl(text)).toBe(name);
  });
});
