import { afterEach, beforeEach, describe, expect, it, type MockInstance, vi } from "vitest";
import { syncHead, UNREADABLE_ANSWER_MESSAGE, UnreadableAnswerError } from "../server_api";
import { type SyncChange } from "./syncChanges";
import { searchableText } from "../vault_crypto";
import { nativeEncrypt } from "../vault_crypto/test/nativeCipher";
import { nodeSyncWorkerPlatform } from "./nodeSyncWorkers";
import { MIN_WORKER_BODY_BYTES, openSyncBody, type OpenedSync, setSyncWorkerPlatform } from "./openSyncBody";
import { wholeSync } from "./syncCache";
import { runSyncJob, type SyncJob, type SyncReply } from "./syncBodyJobs";
import { gatedPort } from "../workers/workerThread";
import { isReadyMessage, type SyncWorkerPlatform, WORKER_READY } from "./syncWorkerPlatform";
import { COUNT, DAMAGED, encode, item, keysFor, sameBytes, sync, userKey } from "./test/syncAnswerFixture";

let warn: MockInstance<typeof console.warn>;
beforeEach(() => {
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  setSyncWorkerPlatform(null);
  vi.restoreAllMocks();
});

/** The warnings of the records left out and of the items that failed, in any order. */
function warnedIds(): string[] {
  return warn.mock.calls
    .filter((call) => call[0] === "Failed to decrypt cipher" || String(call[0]).startsWith("Skipped an unreadable record"))
    .map((call) => `${call[0]} ${call[1]}`)
    .sort();
}

/** Opens `body` on this thread, then through `platform`; both must give the same vault and warnings. */
async function bothWays(body: () => Uint8Array, changes: SyncChange[], platform: SyncWorkerPlatform): Promise<[OpenedSync, OpenedSync]> {
  setSyncWorkerPlatform(null);
  const here = await openSyncBody(body(), changes, keysFor);
  const warnedHere = warnedIds();
  warn.mockClear();
  setSyncWorkerPlatform(platform);
  const inWorkers = await openSyncBody(body(), changes, keysFor);
  expect(warnedIds()).toEqual(warnedHere);
  expect(warn.mock.calls.some((call) => String(call[0]).endsWith("on this thread"))).toBe(false);
  return [here, inWorkers];
}

const newItem = { ...item(COUNT), id: "item-new" };
const edited = { ...item(7), name: nativeEncrypt(userKey, "Edited") };
const changes: SyncChange[] = [
  { list: "ciphers", put: newItem },
  { list: "ciphers", put: edited, keepPlace: true },
  { list: "ciphers", remove: "item-8" },
  { list: "ciphers", id: "item-9", fields: { deletedDate: "2024-02-02T00:00:00.000Z" } },
  { list: "ciphers", unfile: "folder-1" },
  { list: "folders", remove: "folder-1" },
  { list: "folders", put: { id: "folder-3", name: nativeEncrypt(userKey, "Later"), revisionDate: "2024-01-01T00:00:00.000Z" } as never },
  { list: "sends", remove: "no-such-send" },
];

// Worker threads start with their own TypeScript loader, which a busy machine makes slow.
const WORKER_TESTS = { timeout: 30_000 };

describe("openSyncBody", WORKER_TESTS, () => {
  it.each<[string, () => Uint8Array, SyncChange[]]>([
    ["the server's answer", () => encode(sync), []],
    ["an answer with changes made since", () => encode(sync), changes],
    ["an answer laid out with spaces and line breaks", () => encode(sync, 2), changes],
    [
      "an answer with records of the wrong shape",
      () => encode({ ...sync, ciphers: [null, ...sync.ciphers.slice(0, 1500), { id: 5, type: 1 }, "<html>", ...sync.ciphers.slice(1500)] }),
      [],
    ],
    [
      "an answer that spells its items' name with an escape",
      () => new TextEncoder().encode(JSON.stringify(sync).replace('"ciphers"', '"\\u0063iphers"')),
      [],
    ],
  ])("in worker threads gives the vault of this thread for %s", async (_case, body, changes) => {
    const [here, inWorkers] = await bothWays(body, changes, nodeSyncWorkerPlatform(3));
    expect(inWorkers.vault).toStrictEqual(here.vault);
    // The workers make each item's search text with it; made here, it is the same.
    expect(inWorkers.vault.ciphers.map(searchableText)).toEqual(here.vault.ciphers.map(searchableText));
    expect(inWorkers.head).toEqual(here.head);
    expect(sameBytes(inWorkers.body, body())).toBe(true);
    expect(here.vault.ciphers.length).toBeGreaterThan(COUNT - 5);
  });

  it("applies the changes in their order to items and folders", async () => {
    setSyncWorkerPlatform(nodeSyncWorkerPlatform(3));
    const { vault } = await openSyncBody(encode(sync), changes, keysFor);
    const byId = new Map(vault.ciphers.map((entry) => [entry.id, entry]));
    expect(vault.ciphers).toHaveLength(COUNT);
    expect(byId.get("item-new")?.name).toBe(`Item ${COUNT}`);
    expect(byId.get("item-7")?.name).toBe("Edited");
    expect(byId.has("item-8")).toBe(false);
    expect(byId.get("item-9")?.deletedDate).toBe("2024-02-02T00:00:00.000Z");
    expect(vault.ciphers.filter((entry) => entry.folderId === "folder-1")).toEqual([]);
    expect(vault.folders.map((folder) => folder.name)).toEqual(["Home", "Later"]);
    expect(vault.ciphers.filter((entry) => entry.decryptionFailed).map((entry) => entry.id)).toHaveLength(DAMAGED.size);
  });

  it.each<[string, string]>([
    ["an HTML page", "<!DOCTYPE html><html><body>Sign in</body></html>"],
    ["an empty body", ""],
    ["items that are not a list", JSON.stringify({ ...sync, ciphers: { 0: sync.ciphers[0] } })],
    ["an item cut short", JSON.stringify(sync).replace(`"id":"item-1600",`, `"id":"item-1600",,`)],
    ["no profile", JSON.stringify({ ...sync, profile: undefined })],
  ])("refuses %s on either road", async (_case, text) => {
    for (const platform of [null, nodeSyncWorkerPlatform(3)]) {
      setSyncWorkerPlatform(platform);
      await expect(openSyncBody(new TextEncoder().encode(text.padEnd(300_000, " ")), [], keysFor)).rejects.toThrow(UnreadableAnswerError);
    }
  });
});

describe("a worker's warming", () => {
  it("takes every made-up item down the decryption's road, whole", () => {
    const reply = runSyncJob({ kind: "warm", id: 7, items: 40 });
    expect(reply).toEqual({ id: 7, ok: true, items: 40 });
  });
});

// A member named twice, as a hostile server could write it to show one vault on the screen and export another.
const small = JSON.stringify({ ...sync, ciphers: sync.ciphers.slice(0, 3) });
const large = JSON.stringify(sync);
const insert = (text: string, after: string, extra: string) => text.replace(after, `${after}${extra}`);
const repeated: Array<[string, (text: string) => string, string]> = [
  ["the items, plainly, first", (text) => `{"ciphers":[],${text.slice(1)}`, "ciphers"],
  ["the items, escaped, last", (text) => `${text.slice(0, -1)},"\\u0063iphers":[]}`, "ciphers"],
  ["the profile, escaped", (text) => `${text.slice(0, -1)},"pr\\u006ffile":{"email":"eve@example.com"}}`, "profile"],
  ["a member of the profile", (text) => insert(text, '"email":"ada@example.com"', ',"email":"eve@example.com"'), "email"],
  ["a member of an item, escaped", (text) => insert(text, '"id":"item-2",', '"f\\u006flderId":"folder-2",'), "folderId"],
  ["a member of an item's login", (text) => text.replace('"login":{', '"login":{"uris":[],'), "uris"],
  ["a member of a folder", (text) => insert(text, '"id":"folder-1",', '"name":"2.x|y|z",'), "name"],
];

describe("an answer that names a member twice", WORKER_TESTS, () => {
  it.each(
    repeated.flatMap(([name, write, member]) => [
      [`${name}, in a small answer`, write(small), member] as const,
      [`${name}, in one of 256 KiB or more`, write(large).padEnd(MIN_WORKER_BODY_BYTES + 1_000, " "), member] as const,
    ]),
  )("is refused on every road: %s", async (_case, text, member) => {
    const body = new TextEncoder().encode(text);
    const reason = `${UNREADABLE_ANSWER_MESSAGE}: it names "${member}" more than once`;
    for (const platform of [null, nodeSyncWorkerPlatform(3)]) {
      setSyncWorkerPlatform(platform);
      const opened = openSyncBody(body.slice(), [], keysFor);
      await expect(opened).rejects.toThrow(reason);
      await expect(opened).rejects.toBeInstanceOf(UnreadableAnswerError);
    }
    // The cached copy's reader, as an export reads it.
    expect(() => wholeSync(body, { head: syncHead(sync), changes: [] })).toThrow(reason);
  });
});

describe("openSyncBody with workers that fail", WORKER_TESTS, () => {
  type Events = { message(reply: SyncReply): void; fail(message: string): void };

  /**
   * Workers on this thread behind the same start-up handshake as the real
   * ones: each replies after a turn, the job's buffers moved as a real post
   * moves them. One that does not start fails before it takes any job.
   */
  function platform(behave: (job: SyncJob, events: Events) => void, starts = true): SyncWorkerPlatform {
    return {
      parallelism: 3,
      start(events) {
        const gate = gatedPort<SyncJob>(
          (job, transfer) => {
            const moved = structuredClone(job, { transfer: transfer as ArrayBuffer[] });
            queueMicrotask(() => behave(moved, events));
          },
          () => {},
          { ready: isReadyMessage },
        );
        queueMicrotask(() => (starts ? gate.opened(WORKER_READY) : events.fail("refused by policy")));
        return gate.port;
      },
    };
  }

  const expected = async () => {
    setSyncWorkerPlatform(null);
    return (await openSyncBody(encode(sync), changes, keysFor)).vault;
  };

  const unclonable = (job: SyncJob): SyncReply =>
    job.kind === "decrypt" && job.id % 3 === 0
      ? { id: job.id, ok: false, unreadable: false, message: "could not clone", chunk: job.chunk }
      : runSyncJob(job);

  it.each<[string, SyncWorkerPlatform]>([
    ["one that never starts", platform(() => {}, false)],
    ["one whose reply of a chunk fails", platform((job, events) => events.message(unclonable(job)))],
    [
      "one that stops holding a chunk",
      platform((job, events) =>
        job.kind === "decrypt" && job.id % 4 === 1 ? events.fail("out of memory") : events.message(runSyncJob(job)),
      ),
    ],
  ])("%s: the work is done on this thread, with the same vault", async (_case, failing) => {
    const vault = await expected();
    setSyncWorkerPlatform(failing);
    const opened = await openSyncBody(encode(sync), changes, keysFor);
    expect(opened.vault).toEqual(vault);
    expect(sameBytes(opened.body, encode(sync))).toBe(true);
    expect(warn).toHaveBeenCalledWith(
      expect.stringMatching(/worker unavailable, (reading the vault|decrypting) on this thread$/),
      expect.any(String),
    );
  });

  it("a reader that stops while it holds the bytes fails the read", async () => {
    const failing = platform((job, events) => (job.kind === "read" ? events.fail("out of memory") : events.message(runSyncJob(job))));
    setSyncWorkerPlatform(failing);
    await expect(openSyncBody(encode(sync), [], keysFor)).rejects.toThrow("The vault could not be read: out of memory");
  });
});
