// The cached vault in the real window: after the program starts again, an
// unlock shows the items at once, also with the server gone; an edit made
// while a sync's older answer is on its way stays, on screen and in the cache.
import { By, Key, until, type WebDriver } from "selenium-webdriver";
import { afterAll, describe, expect, it } from "vitest";
import {
  fill,
  openSettings,
  pageText,
  press,
  windowTest,
  WAIT_MS,
  waitForHeading,
  waitForReady,
  waitForShell,
  waitForText,
} from "./windowTest";
import { EMAIL, ID, PASSWORD, vaultFixture } from "./vaultFixture";

const r = windowTest({ seed: () => vaultFixture() });

afterAll(() => r.server?.control.releaseSyncAnswers());

const noSyncRunning = (driver: WebDriver) =>
  driver.wait(async () => driver.executeScript<boolean>(`return !document.querySelector("[data-busy]")`), WAIT_MS, "waiting for the sync");
const heldAnswers = (driver: WebDriver, count: number) =>
  driver.wait(async () => r.server.control.heldSyncAnswers === count, WAIT_MS, `waiting for ${count} held sync answers`);

async function showItem(driver: WebDriver, text: string): Promise<void> {
  await driver.executeScript(`location.hash = ${JSON.stringify(`#/vault/${ID.github}`)}`);
  await driver.wait(async () => (await pageText(driver)).includes(text), WAIT_MS, `waiting for "${text}"`);
}

describe("an edit while a sync is held", () => {
  it("survives the sync's older answer and a lock and unlock from the cache", async () => {
    const driver = await r.logIn(EMAIL, PASSWORD);
    await driver.wait(until.elementLocated(By.css(`[data-item-id="${ID.github}"]`)), WAIT_MS);
    await noSyncRunning(driver);

    r.server.control.holdNextSyncAnswer();
    await openSettings(driver);
    await (await driver.findElement(By.xpath(`//*[@role="button"][.//span[normalize-space(.)="Sync vault now"]]`))).click();
    await heldAnswers(driver, 1);

    // A name of its own, so that a second run of the road cannot pass on the first one's edit.
    const username = `octocat-${Date.now()}`;
    await driver.executeScript(`location.hash = ${JSON.stringify(`#/vault/${ID.github}/edit`)}`);
    await fill(driver, "Username", username);
    await (await driver.findElement(By.xpath(`//form//button[@type="submit"][normalize-space(.)="Save"]`))).click();
    await waitForText(driver, "Item saved");

    r.server.control.releaseSyncAnswers();
    await waitForText(driver, "Vault synced");
    await noSyncRunning(driver);
    await showItem(driver, username);

    // The unlock's own sync is held: what shows is the cached copy.
    r.server.control.holdNextSyncAnswer();
    await press(driver, "Account");
    await press(driver, "Lock now");
    await fill(driver, "Master password", PASSWORD + Key.ENTER);
    await waitForShell(driver);
    await heldAnswers(driver, 1);
    await showItem(driver, username);
    expect(r.server.control.heldSyncAnswers).toBe(1);
    r.server.control.releaseSyncAnswers();
    await driver.quit();
  });
});

describe("a first sync that fails", () => {
  it("says the vault could not be loaded and why, and loads it on a retry once the server answers", async () => {
    r.server.control.addFault({ method: "GET", path: "/api/sync", answer: "status", status: 503, count: 100 });
    const driver = await r.logIn(EMAIL, PASSWORD);
    await waitForText(driver, "The vault could not be loaded");
    const shown = await pageText(driver);
    // The reason stands beside it: here the server's status.
    expect(shown).toMatch(/503/);
    expect(shown).not.toContain("There are no items to list");
    expect(shown).not.toContain("All items");
    expect(await driver.findElements(By.css("[data-item-id]"))).toEqual([]);

    r.server.control.clearFaults();
    await press(driver, "Try again");
    await driver.wait(until.elementLocated(By.css(`[data-item-id="${ID.github}"]`)), WAIT_MS);
    expect(await pageText(driver)).not.toContain("The vault could not be loaded");
    await driver.quit();
  });
});

describe("a slow first sync", () => {
  it("takes a search while it loads and lists what it finds once the answer comes", async () => {
    r.server.control.holdNextSyncAnswer();
    const driver = await r.logIn(EMAIL, PASSWORD);
    await heldAnswers(driver, 1);
    await waitForText(driver, "Loading the vault");
    await (await driver.findElement(By.css('input[aria-label="Search vault"]'))).sendKeys("saver");
    await driver.wait(
      async () => driver.executeScript<boolean>(`return location.hash.includes("q=saver")`),
      WAIT_MS,
      "waiting for the search",
    );
    const shown = await pageText(driver);
    expect(shown).toContain("Loading the vault");
    expect(shown).not.toContain("No matching items");
    expect(await driver.findElements(By.css("[data-item-id]"))).toEqual([]);

    r.server.control.releaseSyncAnswers();
    await driver.wait(until.elementLocated(By.css(`[data-item-id="${ID.bank}"]`)), WAIT_MS);
    const rows = await driver.findElements(By.css("[data-item-id]"));
    expect(await Promise.all(rows.map((row) => row.getAttribute("data-item-id")))).toEqual([ID.bank]);
    await driver.quit();
  });
});

// Last: it stops the server.
describe("the cached vault", () => {
  it("unlocks after a restart with the server stopped and lists every item", async () => {
    const first = await r.logIn(EMAIL, PASSWORD);
    const rows = async (driver: typeof first) => (await driver.findElements(By.css("[data-item-id]"))).length;
    await first.wait(until.elementLocated(By.css(`[data-item-id="${ID.github}"]`)), WAIT_MS);
    const listed = await rows(first);
    expect(listed).toBeGreaterThan(3);
    // The account records in local storage hold no copy of the vault: it lives in IndexedDB.
    await first.wait(async () => first.executeScript<boolean>("return !!localStorage.getItem('qk.accounts')"), WAIT_MS);
    expect(
      await first.executeScript<string[]>(
        "return Object.values(JSON.parse(localStorage.getItem('qk.accounts'))).map((r) => typeof r.sync)",
      ),
    ).toEqual(["undefined"]);
    await first.quit();

    await r.server.close();
    const page = await r.harness.launch();
    await waitForReady(page);
    await waitForHeading(page, "Your vault is locked");
    await fill(page, "Master password", PASSWORD + Key.ENTER);
    await waitForShell(page);
    await page.wait(until.elementLocated(By.css(`[data-item-id="${ID.github}"]`)), WAIT_MS);
    expect(await rows(page)).toBe(listed);
    await page.quit();
  });
});
