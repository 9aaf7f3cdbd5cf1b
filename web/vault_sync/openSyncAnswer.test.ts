import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { TakenBody } from "../host_bindings";
import { UnreadableAnswerError, type UnreadBody } from "../server_api";
import { nodeSyncWorkerPlatform } from "./nodeSyncWorkers";
import { openSyncAnswer } from "./openSyncAnswer";
import { openSyncBody, setSyncWorkerPlatform } from "./openSyncBody";
import type { SyncReply } from "./syncBodyJobs";
import type { SyncWorkerPlatform } from "./syncWorkerPlatform";
import { COUNT, encode, keysFor, sameBytes, sync } from "./test/syncAnswerFixture";

// The host's body addresses as a worker reads them: parts of PART bytes, each naming the next.
// A body whose `cutAt` is set ends its connection there, as a transfer cut off.
const PART = 64 * 1024;
const bodies = new Map<string, { bytes: Uint8Array; cutAt?: number }>();
let server: Server;
let base = "";

beforeAll(async () => {
  server = createServer((request, response) => {
    const [, name, part] = request.url!.split("/");
    const body = bodies.get(name)!;
    const from = Number(part) * PART;
    const to = Math.min(body.bytes.length, from + PART);
    response.setHeader("Quillock-Next-Part", `${base}/${name}/${Number(part) + 1}`);
    if (body.cutAt !== undefined && body.cutAt < to) {
      response.write(body.bytes.subarray(from, Math.max(from, body.cutAt)));
      response.socket?.destroy();
      return;
    }
    response.end(body.bytes.subarray(from, to));
  });
  await new Promise<void>((listening) => server.listen(0, "127.0.0.1", listening));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(() => new Promise((closed) => server.close(closed)));

let counter = 0;
/** An answer whose body a worker reads through the addresses above. */
function answerOf(bytes: Uint8Array, cutAt?: number): UnreadBody {
  const name = `body-${counter++}`;
  bodies.set(name, { bytes, cutAt });
  const taken: TakenBody = {
    source: { address: `${base}/${name}/0`, partSize: PART, length: bytes.length },
    failed: async (message) => new Error(`transfer failed: ${message}`),
  };
  return { takeBody: () => taken, bytes: () => Promise.reject(new Error("read through the worker")), discard: () => {} };
}

/** Node's worker threads, with a count of the chunks of items handed on while the answer came. */
function watchedWorkers(): { platform: SyncWorkerPlatform; chunksHandedOn: () => number } {
  const platform = nodeSyncWorkerPlatform(4);
  let chunks = 0;
  return {
    platform: {
      ...platform,
      start: (events) =>
        platform.start({
          ...events,
          message: (reply: SyncReply) => {
            if ("partial" in reply && reply.partial === "items") chunks++;
            events.message(reply);
          },
        }),
    },
    chunksHandedOn: () => chunks,
  };
}

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  setSyncWorkerPlatform(null);
  vi.restoreAllMocks();
});

// Worker threads start with their own TypeScript loader, which a busy machine makes slow.
describe("a sync answer opened as it comes", { timeout: 30_000 }, () => {
  // Items of the size a login takes in the server's answer, which the road sizes its workers by.
  const padded = { ...sync, ciphers: sync.ciphers.map((cipher) => ({ ...cipher, revisionNote: "x".repeat(1_500) })) };
  const { ciphers, profile, ...rest } = padded;
  it.each<[string, () => Uint8Array, boolean]>([
    ["the server's answer", () => encode(padded), true],
    ["one laid out with spaces and line breaks", () => encode(padded, 2), true],
    ["one whose profile comes after the items", () => encode({ ciphers, ...rest, profile }), true],
    [
      "one with records of the wrong shape",
      () => encode({ ...padded, ciphers: [null, ...ciphers.slice(0, 1500), { id: 5, type: 1 }, "<html>", ...ciphers.slice(1500)] }),
      true,
    ],
    [
      "one that spells its items' name with an escape",
      () => new TextEncoder().encode(JSON.stringify(padded).replace('"ciphers"', '"\\u0063iphers"')),
      false,
    ],
  ])("gives the vault a whole read gives, for %s", async (_case, body, handsOn) => {
    setSyncWorkerPlatform(null);
    const whole = await openSyncBody(body(), [], keysFor);
    const workers = watchedWorkers();
    setSyncWorkerPlatform(workers.platform);
    const opened = await openSyncAnswer(answerOf(body()), keysFor);
    expect(opened.vault).toStrictEqual(whole.vault);
    expect(opened.head).toEqual(whole.head);
    expect(sameBytes(opened.body, body())).toBe(true);
    expect(opened.vault.ciphers.length).toBeGreaterThan(COUNT - 5);
    // The items went on to be decrypted while the rest of the answer came.
    expect(workers.chunksHandedOn() > 0).toBe(handsOn);
  });

  it.each<[string, string]>([
    ["an HTML page", "<!DOCTYPE html><html><body>Sign in</body></html>"],
    ["no profile", JSON.stringify({ ...padded, profile: undefined })],
    ["an item cut short", JSON.stringify(padded).replace(`"id":"item-1600",`, `"id":"item-1600",,`)],
    ["a second profile after the items", JSON.stringify(padded).replace(/}$/, ',"profile":{"email":"eve@example.com"}}')],
  ])("refuses %s once it has come whole", async (_case, text) => {
    setSyncWorkerPlatform(nodeSyncWorkerPlatform(4));
    await expect(openSyncAnswer(answerOf(new TextEncoder().encode(text.padEnd(5_000_000, " "))), keysFor)).rejects.toThrow(
      UnreadableAnswerError,
    );
  });

  it("decrypts here, from the whole answer's bytes, the chunks of a decrypting worker that stopped", async () => {
    setSyncWorkerPlatform(null);
    const whole = await openSyncBody(encode(padded), [], keysFor);
    const platform = nodeSyncWorkerPlatform(4);
    let started = 0;
    setSyncWorkerPlatform({
      ...platform,
      start: (events) => {
        // The second worker is the first that decrypts: it answers one chunk and stops as it answers the next.
        const stops = started++ === 1;
        let answered = 0;
        const port = platform.start({
          ...events,
          message: (reply: SyncReply) => {
            if (!stops || !("items" in reply) || answered++ === 0) return events.message(reply);
            port.terminate();
            events.fail("out of memory");
          },
        });
        return port;
      },
    });
    const opened = await openSyncAnswer(answerOf(encode(padded)), keysFor);
    expect(opened.vault).toStrictEqual(whole.vault);
    expect(console.warn).toHaveBeenCalledWith("Decryption worker unavailable, decrypting on this thread", "out of memory");
  });

  it("fails with the keys' failure once the answer is in, and the same workers open the next one", async () => {
    setSyncWorkerPlatform(nodeSyncWorkerPlatform(4));
    const failing = () => Promise.reject(new Error("wrong key"));
    await expect(openSyncAnswer(answerOf(encode(padded)), failing)).rejects.toThrow("wrong key");
    expect((await openSyncAnswer(answerOf(encode(padded)), keysFor)).vault.ciphers.length).toBeGreaterThan(COUNT - 5);
  });

  it("fails with the transfer's failure when the body is cut off", async () => {
    setSyncWorkerPlatform(nodeSyncWorkerPlatform(4));
    const body = encode(padded);
    await expect(openSyncAnswer(answerOf(body, Math.floor(body.length / 2)), keysFor)).rejects.toThrow(/^transfer failed: /);
  });
});
