// An edit in a large vault in the real window: the test server seeded with N
// logins (PBKDF2 600,000), Quillock under Xvfb driven through WebKitWebDriver.
// Save pressed on an item's form → its row painted with the new name, for
//  - first edits after the log-in (the item as the sync's copy holds it),
//  - later edits of the same items (the item as the changes since hold it),
//  - first edits after the program started again and unlocked from the cache;
// min / median of each, with the server's own time for the save beside them.
// QUILLOCK_REFERENCE_BINARY=<another build> measures that build beside this
// one (today's main, say: /work/main/build/quillock).
// Needs a build (scripts/build). Run: npx tsx bench/window_edit.bench.ts [items ...]   (default 5000 50000)
import { subscribe } from "node:diagnostics_channel";
import type { IncomingMessage } from "node:http";
import { loadavg, cpus } from "node:os";
import { By, Key, type WebDriver } from "selenium-webdriver";
import { field, fill, logInThroughScreens, openApp, startTestServer, waitForHeading, waitForReady } from "../e2e/windowTest";
import { BINARY, startHarness, startSecretService } from "../e2e/harness";
import { largeVaultSeed } from "./benchItems";

const EMAIL = "edit@example.test";
const PASSWORD = "benchmark password";
const KDF = { kdf: 0, kdfIterations: 600_000 } as const;
const TIMEOUT = 180_000;
const EDITS = 3;
const SETTLE_MS = Number(process.env.QUILLOCK_BENCH_SETTLE_MS ?? 20_000);

const fmt = (ms: number) => `${Math.round(ms).toLocaleString("en-US")} ms`;
const stats = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return `min ${fmt(sorted[0])}, median ${fmt(sorted[Math.floor(sorted.length / 2)])} (${values.map(fmt).join(", ")})`;
};
const load = () =>
  `load ${loadavg()
    .map((l) => l.toFixed(2))
    .join(" ")} on ${cpus().length} cores`;

/** The server's own time for each item save, by the Node server's diagnostics. */
function watchSaves(): () => number[] {
  const started = new Map<unknown, number>();
  const took: number[] = [];
  subscribe("http.server.request.start", (message) => {
    const { request, response } = message as { request: IncomingMessage; response: unknown };
    if (request.method === "PUT" && /^\/api\/ciphers\/[^/]+$/.test(request.url ?? "")) started.set(response, performance.now());
  });
  subscribe("http.server.response.finish", (message) => {
    const { response } = message as { response: unknown };
    const at = started.get(response);
    if (at !== undefined) took.push(performance.now() - at);
    started.delete(response);
  });
  return () => took.splice(0);
}

// Save pressed → the frame after the item's row shows the new name.
const instrument = (id: string, name: string) => `
  const m = (window.__editBench = { saved: null, painted: null });
  document.addEventListener("click", (event) => {
    if (event.target.closest?.('button[type="submit"]')) m.saved = performance.now();
  }, true);
  new MutationObserver((_, observer) => {
    if (m.saved === null || !document.querySelector('[data-item-id="${id}"]')?.innerText.includes(${JSON.stringify(name)})) return;
    observer.disconnect();
    requestAnimationFrame(() => (m.painted = performance.now()));
  }).observe(document.body, { childList: true, subtree: true, characterData: true });
`;

async function allItemsCount(driver: WebDriver): Promise<number> {
  const text = await (await driver.findElement(By.xpath(`//aside//button[.//span[normalize-space(.)="All items"]]`))).getText();
  return Number(text.replace(/[^0-9]/g, ""));
}

/** The ids of the first rows listed. */
async function firstRows(driver: WebDriver, count: number): Promise<string[]> {
  const rows = await driver.findElements(By.css("[data-item-id]"));
  return (await Promise.all(rows.slice(0, count).map((row) => row.getAttribute("data-item-id")))).filter((id): id is string => !!id);
}

let edits = 0;
/** Renames the item through its form: Save → its row painted with the new name. */
async function edit(driver: WebDriver, id: string): Promise<number> {
  const name = `Edited ${++edits}`;
  await driver.executeScript(`location.hash = ${JSON.stringify(`#/vault/${id}/edit`)}`);
  await fill(driver, "Item name (required)", name);
  await driver.executeScript(instrument(id, name));
  await (await driver.findElement(By.xpath(`//form//button[@type="submit"][normalize-space(.)="Save"]`))).click();
  await driver.wait(
    async () => driver.executeScript<boolean>("return window.__editBench.painted !== null"),
    TIMEOUT,
    "waiting for the row",
  );
  const m = await driver.executeScript<{ saved: number; painted: number }>("return window.__editBench");
  return m.painted - m.saved;
}

async function measure(label: string, binary: string, count: number, serverUrl: string, serverTimes: () => number[]): Promise<void> {
  const secrets = await startSecretService();
  const harness = await startHarness(secrets.env);
  try {
    const page = await openApp(harness, serverUrl, {}, binary);
    await logInThroughScreens(page, EMAIL, PASSWORD);
    await page.wait(async () => (await allItemsCount(page).catch(() => 0)) === count, TIMEOUT, "waiting for the first sync");
    // The sync's copy is in the cache, and the work after a load (the search index) done, before the first edit.
    await new Promise((done) => setTimeout(done, SETTLE_MS));
    const ids = await firstRows(page, 2 * EDITS);
    serverTimes();
    const first: number[] = [];
    const later: number[] = [];
    for (const id of ids.slice(0, EDITS)) first.push(await edit(page, id));
    for (const id of ids.slice(0, EDITS)) later.push(await edit(page, id));
    const firstServer = serverTimes();
    await harness.session()?.quit();
    const again = await harness.launch(binary);
    await waitForReady(again);
    await waitForHeading(again, "Your vault is locked");
    await (await field(again, "Master password")).sendKeys(PASSWORD, Key.ENTER);
    await again.wait(async () => (await allItemsCount(again).catch(() => 0)) === count, TIMEOUT, "waiting for the unlock");
    // The unlock's own sync and its copy are done.
    await new Promise((done) => setTimeout(done, SETTLE_MS));
    const afterStart: number[] = [];
    for (const id of ids.slice(EDITS)) afterStart.push(await edit(again, id));
    await harness.session()?.quit();
    console.log(`${label} (${binary})`);
    console.log(`  Save → row, first edits after the log-in: ${stats(first)}`);
    console.log(`  Save → row, later edits of the same items: ${stats(later)}`);
    console.log(`  Save → row, first edits after a start and an unlock: ${stats(afterStart)}`);
    console.log(`  the server's own time for a save: ${stats([...firstServer, ...serverTimes()])}`);
  } finally {
    await harness.stop();
    await secrets.stop();
  }
}

async function run(count: number): Promise<void> {
  console.log(
    `\n== ${count.toLocaleString("en-US")} logins, PBKDF2 ${KDF.kdfIterations.toLocaleString("en-US")}, ${EDITS} edits each == ${load()}`,
  );
  const server = await startTestServer();
  const serverTimes = watchSaves();
  try {
    server.control.setSettings({ rateLimit: false });
    await server.control.seed(
      (await largeVaultSeed({ email: EMAIL, password: PASSWORD, name: "Edit Bench", iterations: KDF.kdfIterations }, count)).fixture,
    );
    await measure("this build", BINARY, count, server.url, serverTimes);
    const reference = process.env.QUILLOCK_REFERENCE_BINARY;
    if (reference) await measure("reference build", reference, count, server.url, serverTimes);
  } finally {
    await server.close();
  }
  console.log(`done; ${load()}`);
}

const sizes = process.argv
  .slice(2)
  .map(Number)
  .filter((n) => n > 0);
for (const count of sizes.length > 0 ? sizes : [5_000, 50_000]) await run(count);
process.exit(0);
