import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { utf8Decode } from "../bytes";
import { CipherKind, DECRYPTION_FAILED_NAME, decryptText, newCipher, SymmetricKey } from "../vault_crypto";
import {
  type ExportFormat,
  type ExportType,
  exportPasswordProtectedJson,
  FilePasswordRequiredError,
  parseImportFile,
} from "../vault_transfer";
import { MISSING_DESTINATION_MESSAGE, NO_ITEMS_MESSAGE, NOTHING_TO_IMPORT_MESSAGE } from "./importExportSlice";
import { NO_SAVE_DIALOG_MESSAGE } from "./files";
import { type ServerControl, type ServerFault, useStoreWorld } from "./test/harness";
import type { ExportLeftOut, ImportChoices } from "./types";

const world = useStoreWorld();
const state = () => world.store.getState();

type Control = Omit<ServerControl, "requests"> & {
  requests(): Array<{ method: string; path: string; body: string }>;
};
const server = () => world.server.control as unknown as Control;
const importRequests = () =>
  server()
    .requests()
    .filter((request) => request.path === "/api/ciphers/import");

const CSV = "name,url,username,password\nMail,https://mail.example,me,pw\nShop,https://shop.example,me,pw2";
const choices = (patch: Partial<ImportChoices> = {}): ImportChoices => ({
  format: "genericcsv",
  file: null,
  pasted: CSV,
  password: "",
  folderId: null,
  ...patch,
});
const yes = async () => true;
const names = () => state().vault.ciphers.map((item) => item.name);

beforeEach(async () => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  await world.signUp("ada@example.com");
  server().clearRequests();
});
afterEach(() => {
  server().clearFaults();
  vi.restoreAllMocks();
});

describe("importItems", () => {
  it("reads the source, asks with the count, sends one request and brings the items in with a sync", async () => {
    const confirm = vi.fn(yes);
    expect(await state().importItems(choices(), confirm)).toBe(2);
    expect(confirm).toHaveBeenCalledWith(2);
    expect(importRequests()).toHaveLength(1);
    await world.settle();
    expect(names()).toEqual(["Mail", "Shop"]);
  });

  it("prefers a chosen file over the pasted text", async () => {
    const file = { text: async () => "name\nFrom the file" };
    expect(await state().importItems(choices({ file, pasted: CSV }), yes)).toBe(1);
    await world.settle();
    expect(names()).toEqual(["From the file"]);
  });

  it("files every item into the chosen folder by its id, and refuses a folder that is gone", async () => {
    const folderId = await state().saveFolder(null, "Work");
    const csv = "folder,type,name\nOther,login,A\n,note,B";
    await state().importItems(choices({ format: "bitwardencsv", pasted: csv, folderId }), yes);
    const body = JSON.parse(importRequests()[0].body);
    expect(body.folders).toHaveLength(1);
    expect(Object.keys(body.folders[0])).toEqual(["name", "id"]);
    expect(body.folders[0].id).toBe(folderId);
    expect(await decryptText(body.folders[0].name, state().unlockedKeys!.userKey)).toBe("Work");
    await world.settle();
    expect(state().vault.folders.map((folder) => folder.name)).toEqual(["Work"]);
    expect(state().vault.ciphers.map((item) => item.folderId)).toEqual([folderId, folderId]);

    await state().deleteFolder(folderId);
    server().clearRequests();
    await expect(state().importItems(choices({ folderId }), yes)).rejects.toThrow(MISSING_DESTINATION_MESSAGE);
    expect(importRequests()).toEqual([]);
  });

  it.each([
    ["nothing to import", "genericcsv", "   ", NOTHING_TO_IMPORT_MESSAGE],
    ["no items", "genericcsv", "name,url\n\n", NO_ITEMS_MESSAGE],
    ["an open quote", "genericcsv", 'name\n"open', "The quoted cell that starts on line 2 is never closed."],
    ["malformed JSON", "bitwardenjson", "{", "JSON"],
  ] as const)("refuses %s before asking, and sends nothing", async (_case, format, pasted, message) => {
    const confirm = vi.fn(yes);
    await expect(state().importItems(choices({ format, pasted }), confirm)).rejects.toThrow(message);
    expect(confirm).not.toHaveBeenCalled();
    expect(importRequests()).toEqual([]);
  });

  it("sends nothing when the user declines", async () => {
    expect(await state().importItems(choices(), async () => false)).toBeNull();
    expect(importRequests()).toEqual([]);
  });

  it("asks for the file password of a protected file", async () => {
    const pasted = await exportPasswordProtectedJson('{"encrypted":false,"items":[{"type":2,"name":"N"}]}', "pw");
    await expect(state().importItems(choices({ format: "bitwardenjson", pasted }), yes)).rejects.toBeInstanceOf(FilePasswordRequiredError);
    expect(await state().importItems(choices({ format: "bitwardenjson", pasted, password: "pw" }), yes)).toBe(1);
  }, 30_000);

  it("sends nothing once the vault was locked while the user was asked", async () => {
    const lockFirst = async () => {
      state().lock();
      return true;
    };
    await expect(state().importItems(choices(), lockFirst)).rejects.toThrow(
      "The vault was locked or another account was opened, so nothing was imported.",
    );
    expect(importRequests()).toEqual([]);
  });

  it("is told as soon as its request answered, while the sync after it hangs", async () => {
    server().holdNextSyncAnswer();
    expect(await state().importItems(choices(), yes)).toBe(2);
    await vi.waitFor(() => expect(server().heldSyncAnswers).toBe(1));
    expect(state().syncing).toBe(true);
    server().releaseSyncAnswers();
    await world.settle();
    expect(names()).toEqual(["Mail", "Shop"]);
  });

  it("runs one more sync after one that was already running, whose answer is older than the import", async () => {
    server().holdNextSyncAnswer();
    const earlier = state().sync({ silent: true });
    await vi.waitFor(() => expect(server().heldSyncAnswers).toBe(1));
    await state().importItems(choices(), yes);
    server().releaseSyncAnswers();
    await earlier;
    await world.settle();
    expect(names()).toEqual(["Mail", "Shop"]);
  });

  it("reports a refresh that fails on its own, after telling the import", async () => {
    server().addFault({
      method: "GET",
      path: "/api/sync",
      answer: "status",
      status: 500,
    });
    expect(await state().importItems(choices(), yes)).toBe(2);
    await world.settle();
    // In the words of every failed sync after a change.
    expect(state().toasts.at(-1)).toMatchObject({ message: "Request failed (500)", kind: "error" });
  });

  it("claims nothing when the server answered with a web page without taking the request", async () => {
    server().addFault({
      method: "POST",
      path: "/api/ciphers/import",
      answer: "html",
    });
    await expect(state().importItems(choices(), yes)).rejects.toThrow("The server's answer could not be read");
    expect(state().toasts).toEqual([]);
  });
});

describe("importItems across several requests", () => {
  // 2,400 logins with long notes, about 23 MB once encrypted: three requests.
  const ROWS = 2_400;
  const large = () => {
    const rows = ["type,name,notes,login_username"];
    for (let i = 0; i < ROWS; i++) rows.push(`login,Row ${i},${String(i).padEnd(7_000, "n")},user${i}`);
    return choices({ format: "bitwardencsv", pasted: rows.join("\n") });
  };
  const IMPORT = { method: "POST", path: "/api/ciphers/import" };
  const passes = IMPORT;
  const refused = { ...IMPORT, answer: "status", status: 500 } as const;
  const reset = { ...IMPORT, answer: "reset", applied: true } as const;
  const page = { ...IMPORT, answer: "html", applied: true } as const;
  const syncFails = {
    method: "GET",
    path: "/api/sync",
    answer: "status",
    status: 500,
  } as const;
  // The reason is the transport's own text; the counts are what is checked here.
  const withoutReason = (message: string) => message.replace(/^([^:]*): .*?\. (Those|More|Some)/, "$1: <reason>. $2");
  const held = (count: number) =>
    `The import stopped after ${count} of ${ROWS} item(s): <reason>. ` +
    `Those ${count} item(s) are in your vault; importing the same file again would add them a second time.`;
  const unsure = (stopped: string, more: string) =>
    `${stopped}: <reason>. ${more}; the vault shows what the server holds once it syncs. ` +
    "Check it before importing the same file again, which would add them a second time.";

  it.each<[string, ServerFault[], (sizes: number[]) => [message: string, onServer: number]]>([
    ["request 2 of 3 refused", [passes, refused], ([first]) => [held(first), first]],
    ["request 2 of 3 reset after the server applied it", [passes, reset], ([first, second]) => [held(first + second), first + second]],
    ["request 1 of 3 answered with a web page after the server applied it", [page], ([first]) => [held(first), first]],
    [
      "request 2 of 3 reset after it was applied, and the sync failing too",
      [passes, reset, syncFails],
      ([first, second]) => [
        unsure(`The import stopped after ${first} of ${ROWS} item(s)`, "More of them may have arrived"),
        first + second,
      ],
    ],
    [
      "request 1 of 3 answered with a web page after it was applied, and the sync failing too",
      [page, syncFails],
      ([first]) => [unsure("The import stopped", `Some of the ${ROWS} item(s) may have arrived`), first],
    ],
  ])(
    "%s: the failure says what the server holds",
    async (_case, faults, expected) => {
      for (const fault of faults) server().addFault(fault);
      const failure = await state()
        .importItems(large(), yes)
        .then(() => new Error("the import succeeded"))
        .catch((error: unknown) => error as Error);
      const sizes = importRequests().map((request) => (JSON.parse(request.body) as { ciphers: unknown[] }).ciphers.length);
      expect(sizes).toHaveLength(faults.includes(passes) ? 2 : 1);
      const [message, onServer] = expected(sizes);
      expect(withoutReason(failure.message)).toBe(message);
      expect(state().toasts).toEqual([]);
      // A count that is told is in the vault already; the server's own, read by a sync of the test's.
      await world.settle();
      if (message.includes("are in your vault")) expect(state().vault.ciphers).toHaveLength(onServer);
      server().clearFaults();
      await state().sync({ silent: true });
      expect(state().vault.ciphers).toHaveLength(onServer);
    },
    60_000,
  );
});

describe("exportVault", () => {
  const saved = () => utf8Decode(world.host.written[0].bytes);
  const ask = (format: ExportFormat, exportType: ExportType = "account", filePassword = "", confirm = yes) =>
    state().exportVault({ format, exportType, filePassword }, confirm);

  beforeEach(async () => {
    await state().saveCipher({
      ...newCipher(CipherKind.SecureNote),
      name: "Note",
    });
    await state().saveFolder(null, "Work");
  });

  it.each<[string, ExportFormat, ExportType, RegExp, (text: string) => Promise<number>]>([
    ["plain JSON", "json", "account", /^quillock_export_\d{4}-\d\d-\d{6}\.json$/, async (text) => JSON.parse(text).items.length],
    ["CSV", "csv", "account", /^quillock_export_\d{4}-\d\d-\d{6}\.csv$/, async (text) => text.split("\n").length - 1],
    [
      "the account-restricted form from the cached sync, under the user key",
      "encrypted_json",
      "account",
      /^quillock_export_encrypted_/,
      async (text) => {
        const file = JSON.parse(text);
        expect(await decryptText(file.encKeyValidation_DO_NOT_EDIT, state().unlockedKeys!.userKey)).toHaveLength(36);
        return file.items.length;
      },
    ],
    [
      "the password-protected form, under the file password",
      "encrypted_json",
      "password",
      /^quillock_export_encrypted_/,
      async (text) =>
        (
          await parseImportFile("bitwardenjson", text, {
            userKey: SymmetricKey.generate(),
            password: "file pw",
          })
        ).ciphers.length,
    ],
  ])(
    "writes %s through the host's save dialog",
    async (_case, format, exportType, name, items) => {
      world.host.saveAnswer = "/home/tess/vault export";
      expect(await ask(format, exportType, "file pw")).toEqual({
        written: true,
        leftOut: null,
      });
      expect(world.host.suggestedNames).toHaveLength(1);
      expect(world.host.suggestedNames[0]).toMatch(name);
      expect(world.host.written.map((file) => file.path)).toEqual(["/home/tess/vault export"]);
      expect(await items(saved())).toBe(1);
    },
    30_000,
  );

  it("asks with what could not be decrypted, and leaves it out of the file", async () => {
    const broken = {
      ...newCipher(CipherKind.Login),
      id: "bad",
      name: DECRYPTION_FAILED_NAME,
      decryptionFailed: true as const,
    };
    const badFolder = {
      id: "bf",
      name: DECRYPTION_FAILED_NAME,
      revisionDate: "",
      decryptionFailed: true as const,
    };
    const { vault } = state();
    world.store.setState({
      vault: {
        ...vault,
        ciphers: [...vault.ciphers, broken, { ...broken, id: "bad2" }],
        folders: [...vault.folders, badFolder],
      },
    });
    const confirm = vi.fn(yes);
    expect(await ask("csv", "account", "", confirm)).toEqual({
      written: true,
      leftOut: { items: 2, folders: 1 },
    });
    expect(confirm).toHaveBeenCalledWith({ items: 2, folders: 1 });
    expect(saved()).not.toContain(DECRYPTION_FAILED_NAME);
    // The account-restricted form copies the server's data and leaves nothing out.
    await ask("encrypted_json", "account", "", confirm);
    expect(confirm).toHaveBeenLastCalledWith(null);
  });

  it.each<[ExportFormat, ExportType, ExportLeftOut | null, number]>([
    ["csv", "account", { items: 0, folders: 0, kinds: { cards: 1, identities: 1, sshKeys: 2 } }, 2],
    ["json", "account", null, 6],
    ["encrypted_json", "password", null, 6],
  ])(
    "a %s (%s) export asks with the kinds it has no place for, and leaves out only those",
    async (format, exportType, leftOut, written) => {
      for (const [type, name] of [
        [CipherKind.Login, "Mail"],
        [CipherKind.Card, "Visa"],
        [CipherKind.Identity, "Me"],
        [CipherKind.SshKey, "Laptop"],
        [CipherKind.SshKey, "Server"],
      ] as const) {
        await state().saveCipher({ ...newCipher(type), name });
      }
      // Out of every format: the trash is not exported.
      const gone = await state().saveCipher({ ...newCipher(CipherKind.Card), name: "Old card" });
      await state().deleteCipher(gone.id, false);
      const confirm = vi.fn(yes);
      expect(await ask(format, exportType, "file pw", confirm)).toEqual({ written: true, leftOut });
      expect(confirm).toHaveBeenCalledWith(leftOut);
      if (format === "csv") expect(saved().split("\n")).toHaveLength(1 + written);
      else
        expect(
          (await parseImportFile("bitwardenjson", saved(), { userKey: SymmetricKey.generate(), password: "file pw" })).ciphers,
        ).toHaveLength(written);
    },
    30_000,
  );

  const declines = async () => false;
  const locksFirst = async () => {
    state().lock();
    return true;
  };
  it.each<[string, ExportFormat, () => void, () => Promise<boolean>, (result: Promise<unknown>) => Promise<unknown>]>([
    ["the user declines", "json", () => {}, declines, async (result) => expect(await result).toBeNull()],
    [
      "the save dialog is cancelled",
      "json",
      () => (world.host.saveAnswer = null),
      yes,
      async (result) => expect(await result).toEqual({ written: false, leftOut: null }),
    ],
    [
      "the save dialog cannot be shown",
      "json",
      () => (world.host.saveWorks = false),
      yes,
      (result) => expect(result).rejects.toThrow(NO_SAVE_DIALOG_MESSAGE),
    ],
    [
      "the account form has no cached copy",
      "encrypted_json",
      () => world.syncCache.copies.clear(),
      yes,
      (result) => expect(result).rejects.toThrow("The vault has not been synced yet."),
    ],
    [
      "the vault was locked while the user was asked",
      "json",
      () => {},
      locksFirst,
      (result) => expect(result).rejects.toThrow("The vault was locked or another account was opened, so nothing was exported."),
    ],
  ])("writes nothing when %s", async (_case, format, arrange, confirm, outcome) => {
    arrange();
    await outcome(ask(format, "account", "", confirm));
    expect(world.host.written).toEqual([]);
  });
});
