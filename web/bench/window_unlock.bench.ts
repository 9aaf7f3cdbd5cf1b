// Unlocking a large vault from the cache in the real window, and the lock
// before it: the test server seeded with N logins (PBKDF2 600,000), Quillock
// under Xvfb driven through WebKitWebDriver. A lock starts the page afresh in
// a new web process, so the unlock after it runs in a page as cold as at a
// start; the figures, medians of a few rounds:
//  - "Lock now" clicked in the page → the lock screen's heading in the page after it;
//  - after a lock: Enter on the password → first rows painted, and → all items counted;
//  - at a start (the program started again, the page loaded once): the same;
//  - beside each, the server's own time within it (the sync that follows the unlock).
// Each lock comes QUILLOCK_BENCH_OPEN_MS (3,000) after the unlock before it.
// QUILLOCK_REFERENCE_BINARY=<another build> measures that build beside this
// one (today's main, say: /work/main/build/quillock).
// Needs a build (scripts/build). Run: npx tsx bench/window_unlock.bench.ts [items ...]   (default 50000)
import { loadavg, cpus } from "node:os";
import { By, Key, type WebDriver } from "selenium-webdriver";
import { field, fill, openApp, press, startTestServer, waitForHeading, waitForReady } from "../e2e/windowTest";
import { BINARY, startHarness, startSecretService } from "../e2e/harness";
import { largeVaultSeed } from "./benchItems";
import { serverOwnMs, watchServer } from "./serverTime";

const EMAIL = "unlock@example.test";
const PASSWORD = "benchmark password";
const KDF = { kdf: 0, kdfIterations: 600_000 } as const;
const TIMEOUT = 180_000;
const ROUNDS = 3;
const OPEN_MS = Number(process.env.QUILLOCK_BENCH_OPEN_MS ?? 3_000);
const LOCKED = "Your vault is locked";
// The server's answers, for its own time within each unlock (the sync that follows it).
const answered = watchServer();

const fmt = (ms: number) => `${Math.round(ms).toLocaleString("en-US")} ms`;
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const minMedian = (values: number[]) => `${fmt(Math.min(...values))} / ${fmt(median(values))}`;
const load = () =>
  `load ${loadavg()
    .map((l) => l.toFixed(2))
    .join(" ")} on ${cpus().length} cores`;

// Enter on the password field → the frame after the first row is in the document.
const INSTRUMENT = `
  const m = (window.__unlockBench = { enter: null, firstRow: null });
  document.addEventListener("keydown", (event) => { if (event.key === "Enter") m.enter = performance.now(); }, true);
  new MutationObserver((_, observer) => {
    if (m.enter === null || !document.querySelector("[data-item-id]")) return;
    observer.disconnect();
    requestAnimationFrame(() => (m.firstRow = performance.now()));
  }).observe(document.body, { childList: true, subtree: true });
`;

async function allItemsCount(driver: WebDriver): Promise<number> {
  const text = await (await driver.findElement(By.xpath(`//aside//button[.//span[normalize-space(.)="All items"]]`))).getText();
  return Number(text.replace(/[^0-9]/g, ""));
}

interface Unlocked {
  firstRows: number;
  all: number;
  /** The server's own time till all were counted: each answer's start → its head. */
  server: number;
}

/** Types the password on the lock screen; Enter → first rows, and → every item counted. */
async function unlock(driver: WebDriver, count: number): Promise<Unlocked> {
  await waitForHeading(driver, LOCKED);
  // A user takes a moment to type; QUILLOCK_BENCH_PAUSE_MS gives the page that moment before Enter.
  await new Promise((done) => setTimeout(done, Number(process.env.QUILLOCK_BENCH_PAUSE_MS ?? 0)));
  await driver.executeScript(INSTRUMENT);
  answered.length = 0;
  await (await field(driver, "Master password")).sendKeys(PASSWORD, Key.ENTER);
  await driver.wait(async () => driver.executeScript<boolean>("return window.__unlockBench.firstRow !== null"), TIMEOUT);
  await driver.wait(async () => (await allItemsCount(driver).catch(() => 0)) === count, TIMEOUT, "waiting for every item");
  const countedAt = Date.now();
  const now = await driver.executeScript<number>("return performance.now()");
  const m = await driver.executeScript<{ enter: number; firstRow: number }>("return window.__unlockBench");
  return {
    firstRows: m.firstRow - m.enter,
    all: now - m.enter,
    server: serverOwnMs(answered.filter((answer) => answer.start <= countedAt)),
  };
}

// The lock's clock starts in the page, as "Lock now" is clicked (the page's
// lock() runs in that click), not when the driver has found the button: a
// capturing listener, ahead of the page's own, notes the wall-clock time in
// local storage, which the new page shares.
const LOCK_CLOCK = `
  window.__benchOldPage = true;
  document.addEventListener("click", (event) => {
    if (event.target instanceof Element && event.target.closest("[role=menuitem], button")?.textContent?.trim() === "Lock now")
      localStorage.setItem("qk.bench.lockAt", String(performance.timeOrigin + performance.now()));
  }, true);
`;
// In the page shown after the lock: the wall-clock time its heading came into the document, watched from
// the first look on (a page found with the heading already there counts from that look), else null.
const LOCK_SEEN = `
  if (window.__benchOldPage) return null;
  const shown = () => document.querySelector("h1")?.innerText === ${JSON.stringify(LOCKED)};
  const note = () => { if (window.__lockSeen === undefined && shown()) window.__lockSeen = performance.timeOrigin + performance.now(); };
  note();
  if (window.__lockSeen === undefined && !window.__lockWatch) {
    window.__lockWatch = new MutationObserver(note);
    window.__lockWatch.observe(document, { subtree: true, childList: true, characterData: true });
  }
  return window.__lockSeen === undefined ? null : window.__lockSeen - Number(localStorage.getItem("qk.bench.lockAt"));
`;

/** The page's "Lock now" → the lock screen's heading in the page shown after it. */
async function lock(driver: WebDriver): Promise<number> {
  await driver.executeScript(LOCK_CLOCK);
  await press(driver, "Account");
  await press(driver, "Lock now");
  let took: number | null = null;
  await driver.wait(async () => {
    took = await driver.executeScript<number | null>(LOCK_SEEN).catch(() => null);
    return took !== null;
  }, TIMEOUT);
  return took!;
}

async function measure(label: string, binary: string, count: number, serverUrl: string): Promise<void> {
  const secrets = await startSecretService();
  const harness = await startHarness(secrets.env);
  try {
    const page = await openApp(harness, serverUrl, {}, binary);
    await fill(page, "Email address", EMAIL);
    await press(page, "Continue");
    await waitForHeading(page, "Enter your master password");
    await (await field(page, "Master password")).sendKeys(PASSWORD, Key.ENTER);
    await page.wait(async () => (await allItemsCount(page).catch(() => 0)) === count, TIMEOUT, "waiting for the first sync");
    // The sync's copy is in the cache before the first lock.
    await new Promise((done) => setTimeout(done, 5_000));
    const locks: number[] = [];
    const afterLock: Unlocked[] = [];
    for (let round = 0; round < ROUNDS; round++) {
      locks.push(await lock(page));
      afterLock.push(await unlock(page, count));
      // A user works in the open vault a while before the next lock; meanwhile the next page starts.
      await new Promise((done) => setTimeout(done, OPEN_MS));
    }
    const atStart: Unlocked[] = [];
    for (let round = 0; round < ROUNDS; round++) {
      await harness.session()?.quit();
      const again = await harness.launch(binary);
      await waitForReady(again);
      atStart.push(await unlock(again, count));
    }
    await harness.session()?.quit();
    const line = (what: string, runs: Unlocked[]) =>
      `${what}: Enter → first rows ${fmt(median(runs.map((r) => r.firstRows)))} (${runs.map((r) => fmt(r.firstRows)).join(", ")}), → all ${count.toLocaleString("en-US")} counted ${fmt(median(runs.map((r) => r.all)))}; the server's own time within it ${fmt(median(runs.map((r) => r.server)))}`;
    console.log(`${label} (${binary})`);
    console.log(`  "Lock now" → lock screen, min / median: ${minMedian(locks)} (${locks.map(fmt).join(", ")})`);
    console.log(`  ${line("unlock after a lock", afterLock)}`);
    console.log(`  ${line("unlock at a start", atStart)}`);
  } finally {
    await harness.stop();
    await secrets.stop();
  }
}

async function run(count: number): Promise<void> {
  console.log(
    `\n== ${count.toLocaleString("en-US")} logins, PBKDF2 ${KDF.kdfIterations.toLocaleString("en-US")}, medians of ${ROUNDS} == ${load()}`,
  );
  const server = await startTestServer();
  try {
    server.control.setSettings({ rateLimit: false });
    await server.control.seed(
      (await largeVaultSeed({ email: EMAIL, password: PASSWORD, name: "Unlock Bench", iterations: KDF.kdfIterations }, count)).fixture,
    );
    await measure("this build", BINARY, count, server.url);
    const reference = process.env.QUILLOCK_REFERENCE_BINARY;
    if (reference) await measure("reference build", reference, count, server.url);
  } finally {
    await server.close();
  }
  console.log(`done; ${load()}`);
}

const sizes = process.argv
  .slice(2)
  .map(Number)
  .filter((n) => n > 0);
for (const count of sizes.length > 0 ? sizes : [50_000]) await run(count);
process.exit(0);
