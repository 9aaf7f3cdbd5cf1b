// An edit made while a sync's answer is on its way, in the real window: the
// answer, older than the edit, lands without undoing it, and the cached copy
// an unlock opens holds it too.
import { By, Key, until, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  fill,
  logInThroughScreens,
  openApp,
  openSettings,
  pageText,
  press,
  startTestServer,
  type TestServer,
  WAIT_MS,
  waitForShell,
  waitForText,
} from "./appServer";
import { type Harness, type SecretService, startHarness, startSecretService } from "./harness";
import { EMAIL, ID, PASSWORD, vaultFixture } from "./vaultFixture";

let secrets: SecretService;
let harness: Harness;
let server: TestServer;

beforeAll(async () => {
  server = await startTestServer();
  await server.control.seed(await vaultFixture());
  secrets = await startSecretService();
  harness = await startHarness(secrets.env);
}, 120_000);

afterAll(async () => {
  server?.control.releaseSyncAnswers();
  await harness?.stop();
  await secrets?.stop();
  await server?.close();
});

const noSyncRunning = (driver: WebDriver) =>
  driver.wait(
    async () => driver.executeScript<boolean>(`return !document.querySelector(".animate-spin")`),
    WAIT_MS,
    "waiting for the sync",
  );
const heldAnswers = (driver: WebDriver, count: number) =>
  driver.wait(async () => server.control.heldSyncAnswers === count, WAIT_MS, `waiting for ${count} held sync answers`);

async function showItem(driver: WebDriver, text: string): Promise<void> {
  await driver.executeScript(`location.hash = ${JSON.stringify(`#/vault/${ID.github}`)}`);
  await driver.wait(async () => (await pageText(driver)).includes(text), WAIT_MS, `waiting for "${text}"`);
}

describe("an edit while a sync is held", () => {
  it("survives the sync's older answer and a lock and unlock from the cache", async () => {
    const driver = await openApp(harness, server.url);
    await logInThroughScreens(driver, EMAIL, PASSWORD);
    await driver.wait(until.elementLocated(By.css(`[data-item-id="${ID.github}"]`)), WAIT_MS);
    await noSyncRunning(driver);

    server.control.holdNextSyncAnswer();
    await openSettings(driver);
    await (await driver.findElement(By.xpath(`//*[@role="button"][.//span[normalize-space(.)="Sync vault now"]]`))).click();
    await heldAnswers(driver, 1);

    // A name of its own, so that a second run of the road cannot pass on the first one's edit.
    const username = `octocat-${Date.now()}`;
    await driver.executeScript(`location.hash = ${JSON.stringify(`#/vault/${ID.github}/edit`)}`);
    await fill(driver, "Username", username);
    await (await driver.findElement(By.xpath(`//form//button[@type="submit"][normalize-space(.)="Save"]`))).click();
    await waitForText(driver, "Item saved");

    server.control.releaseSyncAnswers();
    await waitForText(driver, "Vault synced");
    await noSyncRunning(driver);
    await showItem(driver, username);

    // The unlock's own sync is held: what shows is the cached copy.
    server.control.holdNextSyncAnswer();
    await press(driver, "Account");
    await press(driver, "Lock now");
    await fill(driver, "Master password", PASSWORD + Key.ENTER);
    await waitForShell(driver);
    await heldAnswers(driver, 1);
    await showItem(driver, username);
    expect(server.control.heldSyncAnswers).toBe(1);
    server.control.releaseSyncAnswers();
    await driver.quit();
  });
});
