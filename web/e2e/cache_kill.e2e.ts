// A kill while a sync's copy is written to the cache: the next start, offline,
// shows the copy before with its time, or the new copy with its own time,
// never one copy's time over the other's items. The program is killed with
// all its processes at points spread over the write, each after a sync that
// renamed 100 items on the server.
import { By, type WebDriver } from "selenium-webdriver";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { apiSyncBody, apiUpdateCipher, readSyncBody, setTokenStore, type AccountTokens } from "../server_api";
import { logInFromNode, useServerFromNode } from "../scripts/nodeClient";
import { nativeEncrypt } from "../vault_crypto/test/nativeCipher";
import { itemBody, largeVaultSeed } from "../bench/benchItems";
import { choose, openSettings, pageText, windowTest, WAIT_MS, waitForReady, waitForShell } from "./windowTest";
import { QUICK_PBKDF2 } from "./vaultFixture";

const EMAIL = "kill@example.test";
const PASSWORD = "kill road password";
// Large enough that the write takes a while: about 35 MB, in nine parts.
const ITEMS = 20_000;
const EDITS = 100;
const KILLS = 10;

// The web view writes a Blob to a file of the temporary folder and moves it beside the database once the
// records' transaction commits. As on many desktops, that folder is on another disk here (a tmpfs), so the move is a copy.
const temporary = mkdtempSync(join(existsSync("/dev/shm") ? "/dev/shm" : tmpdir(), "quillock-kill-"));
afterAll(() => rmSync(temporary, { recursive: true, force: true }));

let userKey: Uint8Array;
const r = windowTest({
  env: { TMPDIR: temporary },
  seed: async () => {
    const seeded = await largeVaultSeed({ email: EMAIL, password: PASSWORD, name: "Kill", iterations: QUICK_PBKDF2.kdfIterations }, ITEMS);
    userKey = seeded.userKey;
    return seeded.fixture;
  },
});

let serverIds: string[] | null = null;

/** Renames the first items on the server, as another device would: "Round <n> · <i>". */
async function renameOnServer(round: number): Promise<void> {
  useServerFromNode(r.server.url);
  if (!serverIds) {
    const { account } = await logInFromNode(r.server.url, EMAIL, PASSWORD);
    let tokens: AccountTokens | null = account.tokens;
    setTokenStore({ get: () => tokens, set: (next) => void (tokens = next), onAuthFailure: () => {} });
    serverIds = readSyncBody(await apiSyncBody())
      .ciphers.map((cipher) => cipher.id)
      .slice(0, EDITS);
  }
  for (const [i, id] of serverIds.entries())
    await apiUpdateCipher(id, { ...itemBody(userKey, i), name: nativeEncrypt(userKey, `Round ${round} · ${i}`) });
}

// Notes in the page, by the wall clock (the road moves the page's own), when the cache's write of a copy
// begins, when its last part was put (what comes after is the commit), and when its last transaction ends.
const WATCH_WRITES = `
  window.__wall ??= Date.now;
  const writes = (window.__cacheWrites = { start: null, lastPut: null, end: null, onStart: null });
  const proto = IDBDatabase.prototype;
  proto.__transaction ??= proto.transaction;
  proto.transaction = function (stores, mode, ...rest) {
    const transaction = proto.__transaction.call(this, stores, mode, ...rest);
    const names = [].concat(stores);
    if (mode === "readwrite" && (names.includes("syncBodies") || names.includes("syncParts"))) {
      if (writes.start === null) {
        writes.start = window.__wall();
        writes.onStart?.();
      }
      transaction.addEventListener("complete", () => (writes.end = window.__wall()));
    }
    return transaction;
  };
  const store = IDBObjectStore.prototype;
  store.__put ??= store.put;
  store.put = function (value, ...rest) {
    const request = store.__put.call(this, value, ...rest);
    if (value instanceof Blob) request.addEventListener("success", () => (writes.lastPut = window.__wall()));
    return request;
  };
`;

/** Sets the page's clock `minutes` ahead of the wall, so that each sync's time reads apart from the one before. */
const clockAhead = (driver: WebDriver, minutes: number) =>
  driver.executeScript(`window.__wall ??= Date.now; Date.now = () => window.__wall() + ${minutes * 60_000};`);

const dateText = (at: number) => new Date(at).toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });

async function lastSync(driver: WebDriver): Promise<string> {
  await openSettings(driver);
  let text = "";
  await driver.wait(
    async () => (text = /(Last sync: [^\n]*|Never synced)/.exec(await pageText(driver))?.[1] ?? "") !== "",
    WAIT_MS,
    "waiting for the last sync's time",
  );
  return text;
}

/** The round whose names the vault shows (0 for none renamed yet), or null when it shows no vault. */
async function roundShown(driver: WebDriver): Promise<number | null> {
  await driver.executeScript(`location.hash = "#/vault"`);
  const listed = async () => (await driver.findElements(By.css("[data-item-id]"))).length > 0;
  const empty = async () => /The vault could not be loaded|There are no items to list/.test(await pageText(driver));
  await driver.wait(async () => (await listed()) || (await empty()), WAIT_MS, "waiting for the vault");
  if (!(await listed())) return null;
  await driver.executeScript(`location.hash = "#/vault?q=Round"`);
  await driver.wait(
    async () => (await pageText(driver)).includes("No matching items") || (await renamed(driver)).length > 0,
    WAIT_MS,
    "waiting for the search",
  );
  const rounds = new Set(await renamed(driver));
  if (rounds.size > 1) throw new Error(`the vault shows items of rounds ${[...rounds].join(", ")} at once`);
  return rounds.size === 0 ? 0 : [...rounds][0];
}

/** The rounds of the renamed items listed now. */
async function renamed(driver: WebDriver): Promise<number[]> {
  const texts = await driver.executeScript<string[]>(`return [...document.querySelectorAll("[data-item-id]")].map((row) => row.innerText)`);
  return texts.flatMap((text) => /Round (\d+) ·/.exec(text)?.slice(1).map(Number) ?? []);
}

const noSyncRunning = (driver: WebDriver) =>
  driver.wait(async () => driver.executeScript<boolean>(`return !document.querySelector("[data-busy]")`), WAIT_MS, "waiting for the sync");

/**
 * Presses "Sync vault now" with the page's clock ahead; resolves `delay` ms
 * after the cache's write of its copy began, timed by the page itself.
 */
async function syncIntoWrite(driver: WebDriver, minutesAhead: number, delay: number): Promise<void> {
  await clockAhead(driver, minutesAhead);
  await driver.executeScript(WATCH_WRITES);
  await openSettings(driver);
  await driver.manage().setTimeouts({ script: 3 * WAIT_MS });
  await driver.executeAsyncScript(
    `const [delay, done] = arguments;
     window.__cacheWrites.onStart = () => setTimeout(done, delay);
     const path = '//*[@role="button"][.//span[normalize-space(.)="Sync vault now"]]';
     document.evaluate(path, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue.click();`,
    delay,
  );
}

type Writes = { start: number; lastPut: number; end: number };

describe("a kill while a sync's copy is stored", () => {
  it("leaves the copy before with its time or the new one with its own, at every point of the write", async () => {
    // A try cut off while offline leaves its faults behind; its retry starts online.
    r.server.control.clearFaults();
    let driver = await r.logIn(EMAIL, PASSWORD);
    await driver.wait(async () => (await driver.findElements(By.css("[data-item-id]"))).length > 0, WAIT_MS * 3, "waiting for the vault");
    await noSyncRunning(driver);
    // Started again, the vault opens without its password, straight from the cache.
    await openSettings(driver);
    await choose(driver, "Vault timeout", "Never");

    // A sync without a kill tells how the write goes here: its parts put, then its commit.
    await renameOnServer(1);
    await syncIntoWrite(driver, 2, 0);
    await driver.wait(
      async () => driver.executeScript<boolean>("return window.__cacheWrites.end !== null"),
      WAIT_MS * 3,
      "waiting for the write's end",
    );
    await noSyncRunning(driver);
    await new Promise((done) => setTimeout(done, 2_000));
    const seen = await driver.executeScript<Writes>("return window.__cacheWrites");
    // Half the points while the parts are put, half from the last one's put to the end.
    const points = Array.from({ length: KILLS }, (_, n) => {
      const half = KILLS / 2;
      return n < half
        ? ((seen.lastPut - seen.start) * (n + 0.5)) / half
        : seen.lastPut - seen.start + ((seen.end - seen.lastPut) * (n - half + 0.5)) / half;
    });
    const write = `a write of ${seen.end - seen.start} ms, its last part put at ${seen.lastPut - seen.start} ms`;
    let round = 1;
    let before = { round: 1, shown: await lastSync(driver) };

    for (const [n, point] of points.entries()) {
      round++;
      await renameOnServer(round);
      const ahead = 2 * round;
      const clickedAt = Date.now() + ahead * 60_000;
      // The program alone, its web processes then ending on their own, or all of them at once.
      const kill = r.harness.killer(n % 2 === 0 ? "program" : "all");
      await syncIntoWrite(driver, ahead, Math.round(point));
      const killedAt = Date.now();
      await kill();

      // Offline: every request breaks.
      for (const method of ["GET", "POST", "PUT", "DELETE"])
        r.server.control.addFault({ method, path: "/**", answer: "reset", count: 1_000 });
      driver = await r.harness.launch();
      await waitForReady(driver);
      await waitForShell(driver);
      const shown = await lastSync(driver);
      const items = await roundShown(driver);
      const where = `killed ${Math.round(point)} ms into ${write}`;
      console.log(`${where}: shows round ${items} of ${round}, "${shown}"`);
      if (items === round) {
        const times = [dateText(clickedAt), dateText(killedAt + ahead * 60_000)].map((text) => `Last sync: ${text}`);
        expect(times, `${where}: the new items, so the new time`).toContain(shown);
      } else {
        expect({ items, shown }, `${where}: the items before, so the time before`).toEqual({ items: before.round, shown: before.shown });
      }
      if (items === round) before = { round, shown };
      r.server.control.clearFaults();
    }
    await driver.quit();
    // Eleven starts of a 20,000-item vault: beside the whole suite a round can
    // take most of a minute without any one wait running out.
  }, 900_000);
});
