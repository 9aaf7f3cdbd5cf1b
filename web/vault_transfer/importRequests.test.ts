import { describe, expect, it } from "vitest";
import type { ImportBody } from "../server_api";
import { utf8Length } from "../bytes";
import { type CipherBody, CipherKind, decryptText, newCipher, SymmetricKey } from "../vault_crypto";
import {
  type EncryptedImportItem,
  IMPORT_REQUEST_BUDGET,
  type ImportFolder,
  ImportItemTooLargeError,
  planImportRequests,
  SERVER_JSON_LIMIT,
} from "./importRequests";
import type { ImportParseResult } from "./importResult";
import { type ImportProgress, type ImportRun, PartialImportError, runImport } from "./runImport";

/** An item whose JSON has exactly `bytes` bytes (its name is the padding), with a marker to find it by. */
function item(bytes: number, folder: number | null = null, marker = 0): EncryptedImportItem {
  const body = { type: 1, name: "", marker } as unknown as CipherBody;
  body.name = "x".repeat(bytes - utf8Length(JSON.stringify(body)));
  expect(utf8Length(JSON.stringify(body))).toBe(bytes);
  return { body, bytes, folder };
}

const folder = (name: string, id?: string): ImportFolder => (id === undefined ? { name } : { name, id });
const size = (body: ImportBody) => utf8Length(JSON.stringify(body));
const markers = (body: ImportBody) => body.ciphers.map((cipher) => (cipher as unknown as { marker: number }).marker);

describe("planImportRequests", () => {
  // The empty request is 52 bytes; each item after the first adds a comma.
  it.each([
    ["all fit exactly", [400, 400], 52 + 400 + 1 + 400, [2]],
    ["one byte over", [400, 400], 52 + 400 + 400, [1, 1]],
    ["three by two", [300, 300, 300], 52 + 300 + 1 + 300, [2, 1]],
    ["an item over the budget goes alone", [100, 900, 100], 600, [1, 1, 1]],
  ])("%s", (_case, sizes, budget, counts) => {
    const items = sizes.map((bytes, index) => item(bytes, null, index));
    const planned = planImportRequests(items, [], budget);
    expect(planned.map((request) => request.items)).toEqual(counts);
    expect(planned.flatMap((request) => markers(request.body))).toEqual(sizes.map((_, index) => index));
    for (const request of planned) expect(request.bytes).toBe(size(request.body));
    if (sizes.every((bytes) => bytes + 52 <= budget)) for (const request of planned) expect(request.bytes).toBeLessThanOrEqual(budget);
  });

  it("counts folders and relationships to the byte, and names in each request only its own folders", () => {
    const folders = [folder("2.work", "f-work"), folder("2.home", "f-home"), folder("2.unused", "f-unused")];
    const items = [item(200, 0, 0), item(200, null, 1), item(200, 1, 2), item(200, 1, 3), item(200, 0, 4)];
    const whole = planImportRequests(items, folders, 10_000);
    expect(whole).toHaveLength(1);
    expect(whole[0].bytes).toBe(size(whole[0].body));
    // Just large enough for the first three items with their folders.
    const first = planImportRequests(items.slice(0, 3), folders, 10_000)[0].bytes;
    const planned = planImportRequests(items, folders, first);
    expect(planned.map((request) => request.items)).toEqual([3, 2]);
    for (const request of planned) expect(request.bytes).toBe(size(request.body));
    expect(planned[0].body.folders).toEqual([folders[0], folders[1]]);
    expect(planned[0].body.folderRelationships).toEqual([
      { key: 0, value: 0 },
      { key: 2, value: 1 },
    ]);
    // The second request's indexes are its own: home is first there.
    expect(markers(planned[1].body)).toEqual([3, 4]);
    expect(planned[1].body.folders).toEqual([folders[1], folders[0]]);
    expect(planned[1].body.folderRelationships).toEqual([
      { key: 0, value: 0 },
      { key: 1, value: 1 },
    ]);
  });

  it("refuses an item that alone would pass the server's limit, before any request", () => {
    const items = [item(100), item(SERVER_JSON_LIMIT)];
    expect(() => planImportRequests(items, [])).toThrow(new ImportItemTooLargeError(1));
  });
});

// Several requests of megabytes are built and measured.
describe("runImport", { timeout: 30_000 }, () => {
  const userKey = SymmetricKey.generate();

  function parsed(count: number, folders: string[]): ImportParseResult {
    const ciphers = Array.from({ length: count }, (_, index) => ({ ...newCipher(CipherKind.SecureNote), name: `Item ${index}` }));
    const folderRelationships = folders.length ? ciphers.map((_, index): [number, number] => [index, index % folders.length]) : [];
    return { ciphers, folders, folderRelationships };
  }

  /**
   * A server of the road's calls; items of 1,000 bytes each, so a small budget splits them. Request
   * `failAt` is refused, request `lostAt` is applied and its answer lost; `sent` is what the server holds.
   */
  function fakeRun(options: { failAt?: number; lostAt?: number; unknown?: boolean; answer?: () => Promise<void>; failure?: string } = {}) {
    const sent: ImportBody[] = [];
    const made: string[] = [];
    const run: ImportRun = {
      async encrypt(items, _key, progress) {
        const body = item(1_000).body;
        const out = items.map(() => ({ ...body }));
        progress(Math.ceil(items.length / 2));
        progress(items.length);
        return { bodies: out, bytes: out.map(() => 1_000) };
      },
      async createFolder(name) {
        made.push(name);
        return `id-${made.length}`;
      },
      async send(body) {
        if (sent.length + 1 === options.failAt) throw new Error(options.failure ?? "Request failed (413)");
        sent.push(body);
        if (sent.length === options.lostAt) throw new Error(options.failure ?? "The connection was reset.");
        await options.answer?.();
      },
      async countArrived(items) {
        if (options.unknown) return null;
        const asked = new Set(items);
        return sent.flatMap((body) => body.ciphers).filter((cipher) => asked.has(cipher)).length;
      },
    };
    return { run, sent, made };
  }

  it("sends everything in one request that makes its folders itself, and tells the progress in order", async () => {
    const { run, sent, made } = fakeRun();
    const events: ImportProgress[] = [];
    expect(await runImport(parsed(4, ["Work", "Home"]), userKey, { run, progress: (event) => events.push(event) })).toBe(4);
    expect(made).toEqual([]);
    expect(sent).toHaveLength(1);
    expect(sent[0].folders.map((entry) => Object.keys(entry))).toEqual([["name"], ["name"]]);
    expect(await Promise.all(sent[0].folders.map((entry) => decryptText(entry.name, userKey)))).toEqual(["Work", "Home"]);
    expect(events).toEqual([
      { total: 4, read: 4, encrypted: 0, sent: 0 },
      { total: 4, read: 4, encrypted: 2, sent: 0 },
      { total: 4, read: 4, encrypted: 4, sent: 0 },
      { total: 4, read: 4, encrypted: 4, sent: 4 },
    ]);
  });

  it("makes each folder once before several requests and files every item into it by id", async () => {
    const { run, sent, made } = fakeRun();
    // 20 MB of items: more than one request may carry.
    const result = parsed(20_000, ["Work", "Home"]);
    expect(await runImport(result, userKey, { run })).toBe(20_000);
    expect(made).toHaveLength(2);
    expect(made).toEqual(["Work", "Home"]);
    expect(sent.length).toBeGreaterThan(1);
    let offset = 0;
    for (const body of sent) {
      expect(size(body)).toBeLessThanOrEqual(IMPORT_REQUEST_BUDGET);
      expect(body.folders.every((entry) => entry.id === "id-1" || entry.id === "id-2")).toBe(true);
      for (const { key, value } of body.folderRelationships) {
        const wanted = (offset + key) % 2 === 0 ? "id-1" : "id-2";
        expect(body.folders[value].id).toBe(wanted);
      }
      expect(body.folderRelationships).toHaveLength(body.ciphers.length);
      offset += body.ciphers.length;
    }
    expect(offset).toBe(20_000);
  });

  it("keeps the destination folder's id in every request, making no folder", async () => {
    const { run, sent, made } = fakeRun();
    await runImport(parsed(20_000, ["Chosen"]), userKey, { run, destinationId: "f1" });
    expect(made).toEqual([]);
    expect(sent.length).toBeGreaterThan(1);
    for (const body of sent) expect(body.folders.map((entry) => entry.id)).toEqual(["f1"]);
  });

  it("tells exactly how many items the earlier requests imported when a later one fails", async () => {
    const { run, sent } = fakeRun({ failAt: 2 });
    const failure = await runImport(parsed(20_000, []), userKey, { run }).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(PartialImportError);
    const imported = sent[0].ciphers.length;
    expect((failure as PartialImportError).imported).toBe(imported);
    expect((failure as Error).message).toBe(
      `The import stopped after ${imported} of 20000 item(s): Request failed (413). ` +
        `Those ${imported} item(s) are in your vault; importing the same file again would add them a second time.`,
    );
  });

  // 20,000 items: three requests of about 8, 8 and 4 MB.
  const partial = (held: number) =>
    `The import stopped after ${held} of 20000 item(s): The connection was reset. ` +
    `Those ${held} item(s) are in your vault; importing the same file again would add them a second time.`;
  const unknown = (stopped: string, more: string) =>
    `${stopped}: The connection was reset. ${more}; the vault shows what the server holds once it syncs. ` +
    "Check it before importing the same file again, which would add them a second time.";
  it.each<[string, { lostAt: number; unknown?: boolean }, (held: number, first: number) => string]>([
    ["request 2 of 3 was applied and its answer lost", { lostAt: 2 }, partial],
    ["request 1 of 3 was applied and its answer lost", { lostAt: 1 }, partial],
    [
      "request 2 of 3 was applied, its answer lost, and the server cannot be asked",
      { lostAt: 2, unknown: true },
      (_held, first) => unknown(`The import stopped after ${first} of 20000 item(s)`, "More of them may have arrived"),
    ],
    [
      "request 1 of 3 was applied, its answer lost, and the server cannot be asked",
      { lostAt: 1, unknown: true },
      () => unknown("The import stopped", "Some of the 20000 item(s) may have arrived"),
    ],
  ])("tells what the server holds when %s", async (_case, options, message) => {
    const { run, sent } = fakeRun(options);
    const failure = await runImport(parsed(20_000, []), userKey, { run }).catch((error: unknown) => error);
    const held = sent.reduce((sum, body) => sum + body.ciphers.length, 0);
    expect(held).toBeGreaterThan(0);
    expect((failure as Error).message).toBe(message(held, sent[0].ciphers.length));
    if (!options.unknown) expect((failure as PartialImportError).imported).toBe(held);
  });

  it.each<[string, { failAt?: number; lostAt?: number; unknown?: boolean }, RegExp]>([
    ["a later request was refused", { failAt: 2 }, /^The import stopped after \d+ of 20000 item\(s\): /],
    ["the server cannot be asked", { lostAt: 2, unknown: true }, /^The import stopped after \d+ of 20000 item\(s\): /],
    ["the first request was refused, folders made", { failAt: 1 }, /^/],
  ])("keeps a transport's own text beneath the whole message when %s", async (_case, options, start) => {
    const summary = "Could not reach https://vault.lan: the server refused the connection";
    const detail = "error sending request for url (https://vault.lan/api/ciphers/import): Failed to connect";
    const { run } = fakeRun({ ...options, failure: `${summary}\n${detail}` });
    const failure = await runImport(parsed(20_000, ["Work"]), userKey, { run }).then(
      () => new Error("the import succeeded"),
      (error: unknown) => error as Error,
    );
    const [sentence, beneath, ...more] = failure.message.split("\n");
    expect(sentence).toMatch(start);
    expect(sentence).toContain(`${summary}. `);
    expect(sentence).toMatch(/(second time|empty)\.$/);
    expect([beneath, ...more]).toEqual([detail]);
  });

  it("tells the whole import done when only the last request's answer was lost", async () => {
    const { run, sent } = fakeRun({ lostAt: 3 });
    expect(await runImport(parsed(20_000, []), userKey, { run })).toBe(20_000);
    expect(sent).toHaveLength(3);
  });

  it("passes on a failure of the first request as it is, and tells of folders it left empty", async () => {
    const single = fakeRun({ failAt: 1 });
    await expect(runImport(parsed(3, ["Work"]), userKey, { run: single.run })).rejects.toThrow(/^Request failed \(413\)$/);
    const split = fakeRun({ failAt: 1 });
    await expect(runImport(parsed(20_000, ["Work"]), userKey, { run: split.run })).rejects.toThrow(
      "Request failed (413). No items were imported; the 1 folder(s) made for them are in your vault, empty.",
    );
  });
});
