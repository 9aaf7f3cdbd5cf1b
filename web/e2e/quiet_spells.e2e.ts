// The host lives through quiet spells. The web view lets go of the script
// engine it reads the page's messages in once none has come for about 10 s;
// a burst of answers of every kind before such a spell once left that
// teardown freeing what was already gone, and the process died at a quiet
// moment. Twenty rounds of bursts, reloads and spells longer than that limit.
import { createServer, type Server, type Socket } from "node:net";
import type { WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { inPage } from "./harness";
import { windowTest } from "./windowTest";

// The system's allocator, which fills what is freed, so that anything used
// after it was freed reads as garbage at once, not some rounds later.
const r = windowTest({ server: false, keyring: false, env: { Malloc: "1", MALLOC_PERTURB_: "165" } });

const ROUNDS = 20;
const CALLS = 160;
// Longer than the web view's idle limit for its message engine.
const QUIET_MS = 13_000;

// A server that reads each request and answers only when told to: the
// requests sent to it are the answers that come after a quiet spell.
let holding: Server;
let holdingUrl: string;
const held: Socket[] = [];
const answerHeld = () => {
  for (const socket of held.splice(0)) socket.end("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nlate");
};

// Port 1 of this machine: nothing listens there, so the transfer fails at
// once. (A port found free and closed again can be taken meanwhile by a
// server of another test file.)
const closedUrl = "http://127.0.0.1:1/closed";

beforeAll(async () => {
  holding = createServer((socket) => socket.once("data", () => held.push(socket)));
  await new Promise<void>((ok) => holding.listen(0, "127.0.0.1", ok));
  holdingUrl = `http://127.0.0.1:${(holding.address() as { port: number }).port}/held`;
});

afterAll(async () => {
  answerHeld();
  await new Promise((done) => holding?.close(done));
});

// One round's burst: every kind of answer the host gives. The late ones are
// noted on the page as they arrive; the rest are awaited and summed up.
const burst = (round: number) => `
  const invoke = window.__QUILLOCK__.invoke;
  const fetchOnce = async (url) => {
    const rid = await invoke("plugin:http|fetch", { method: "GET", url, headers: [], body: null });
    const head = await invoke("plugin:http|fetch_send", { rid });
    if (head.failure) return "failure " + head.failure.kind;
    const body = await fetch(head.body).then((answer) => answer.text());
    return head.status + " " + body;
  };
  const kinds = [
    (i) => invoke("plugin:clipboard-manager|write_text", { text: "round ${round} call " + i + " é\\r\\n" }).then(() => "written"),
    (i) => invoke("plugin:clipboard-manager|read_text", {}).then((text) => typeof text),
    (i) => fetchOnce(${JSON.stringify(closedUrl)}),
    (i) => invoke("no_such_command_" + i, { i }),
    (i) => invoke("plugin:os|platform", {}),
    (i) => invoke("plugin:fs|write_file", new Uint8Array([i & 255]), { headers: { path: "relative" } }),
    (i) => invoke("biometric_status", {}).then((status) => typeof status),
  ];
  window.__qkLate = window.__qkLate || [];
  window.__qkLate.push(fetchOnce(${JSON.stringify(holdingUrl)}).then(String, String));
  const answers = await Promise.all(
    Array.from({ length: ${CALLS} }, (_, i) => kinds[i % kinds.length](i).then((v) => "ok " + v, (e) => "refused " + e)),
  );
  const counts = {};
  for (const answer of answers) {
    const key = answer.replace(/[0-9]+/g, "#");
    counts[key] = (counts[key] || 0) + 1;
  }
  return counts;`;

async function reload(driver: WebDriver): Promise<void> {
  await driver.executeScript("window.__qkOld = true; location.reload();");
  await driver.wait(
    async () =>
      driver
        .executeScript<boolean>(`return !window.__qkOld && document.readyState === "complete" && !!window.__QUILLOCK__`)
        .catch(() => false),
    20_000,
    "waiting for the reloaded page",
  );
}

describe("quiet spells", () => {
  it(
    "twenty rounds of bursts, reloads and quiet spells leave the host alive and answering",
    async () => {
      const driver = await r.harness.launch();
      let first: unknown;
      for (let round = 0; round < ROUNDS; round++) {
        const counts = await inPage<Record<string, number>>(driver, burst(round));
        if (typeof counts === "string") throw new Error(`round ${round}: ${counts}`);
        first ??= counts;
        expect(counts, `round ${round}`).toEqual(first);
        if (round % 2 === 1) await reload(driver);
        await new Promise((done) => setTimeout(done, QUIET_MS));
        // Answers given after the spell reach the page that asked, if it is still there.
        answerHeld();
        if (round % 2 === 0) {
          const late = await inPage<string[]>(driver, "return Promise.all(window.__qkLate.splice(0));");
          expect(late, `round ${round}`).toEqual(["200 late"]);
        }
      }
      expect(first).toMatchObject({
        "ok written": expect.any(Number),
        "ok string": expect.any(Number),
        "ok failure refused": expect.any(Number),
      });
    },
    ROUNDS * (QUIET_MS + 20_000),
  );
});
