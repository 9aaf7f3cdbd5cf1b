// The settings and folders screens in the real window against the in-memory
// test server: one road per test, each with an account of its own.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { By, Key, until, type WebDriver } from "selenium-webdriver";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import {
  control,
  enterCredentials,
  fill,
  logInThroughScreens,
  openApp,
  openSettings,
  pageText,
  press,
  QUICK_PBKDF2,
  registerFromNode,
  restartPage,
  setPinInSettings,
  startTestServer,
  type TestServer,
  WAIT_MS,
  waitForHeading,
  waitForShell,
  waitForText,
} from "./appServer";
import { desktop } from "./desktop";
import { type Harness, type SecretService, startHarness, startSecretService } from "./harness";
import { EMAIL as FIXTURE_EMAIL, ID, PASSWORD as FIXTURE_PASSWORD, vaultFixture } from "./vaultFixture";

const PASSWORD = "Lamplight-Orchard-47";
const LOCKED = "Your vault is locked";
const run = promisify(execFile);

let secrets: SecretService;
let harness: Harness;
let server: TestServer;
let driver: WebDriver | undefined;

beforeAll(async () => {
  server = await startTestServer();
  server.control.setSettings({ rateLimit: false });
  secrets = await startSecretService();
  harness = await startHarness(secrets.env);
}, 120_000);

afterAll(async () => {
  await driver?.quit().catch(() => {});
  await harness?.stop();
  await secrets?.stop();
  await server?.close();
});

// A failed road leaves what the window showed in the log.
afterEach(async (context) => {
  if (context.task.result?.state !== "fail" || !driver) return;
  const shown = await pageText(driver).catch(() => "(the window is gone)");
  console.log(`${context.task.name}: the window showed\n${shown}`);
});

/** A new account, logged in through the screens, with the settings screen open. */
async function atSettings(email: string, settings: Record<string, unknown> = {}): Promise<WebDriver> {
  await registerFromNode(server.url, { email, name: "", password: PASSWORD, hint: "", kdf: QUICK_PBKDF2 });
  driver = await openApp(harness, server.url, settings);
  await logInThroughScreens(driver, email, PASSWORD);
  await openSettings(driver);
  return driver;
}

async function choose(page: WebDriver, label: string, option: string): Promise<void> {
  const select = await page.findElement(By.xpath(`//select[@id=//label[normalize-space(.)=${JSON.stringify(label)}]/@for]`));
  await (await select.findElement(By.xpath(`option[normalize-space(.)=${JSON.stringify(option)}]`))).click();
}

/** The button of the topmost dialog labelled so (a confirmation stands above the dialog that asked). */
async function inDialog(page: WebDriver, label: string): Promise<void> {
  const xpath = `(//*[@role="dialog"])[last()]//button[normalize-space(.)=${JSON.stringify(label)}]`;
  await (await page.wait(until.elementLocated(By.xpath(xpath)), WAIT_MS)).click();
}

async function noDialog(page: WebDriver): Promise<void> {
  await page.wait(
    async () => (await page.findElements(By.css('[role="dialog"]'))).length === 0,
    WAIT_MS,
    "waiting for the dialog to close",
  );
}

async function folderNames(page: WebDriver): Promise<string[]> {
  return page.executeScript<string[]>(
    `return [...document.querySelectorAll('main [role="button"]')].map((e) => e.innerText.trim()).filter((t) => t !== "")`,
  );
}

describe("account security", () => {
  it("sets a PIN in the settings screen and unlocks with it after a restart", async () => {
    const page = await atSettings("pin.settings@example.test");
    await setPinInSettings(page, "1357", false);
    await restartPage(page);
    await waitForHeading(page, LOCKED);
    await waitForText(page, "Verify your PIN to continue.");
    await fill(page, "PIN", "1357" + Key.ENTER);
    await waitForShell(page);
    await page.quit();
  });

  it('a time-out of "Immediately" chosen in the screen locks when the window is hidden', async () => {
    const page = await atSettings("timeout.settings@example.test");
    await choose(page, "Vault timeout", "Never");
    await waitForText(page, 'Setting your vault timeout to "Never" keeps your encryption key on this device.');
    await choose(page, "Vault timeout", "Immediately");
    const window = (await run("xdotool", ["search", "--onlyvisible", "--name", "^Quillock$"], { env: harness.env })).stdout
      .trim()
      .split("\n")[0];
    await run("xdotool", ["windowunmap", "--sync", window], { env: harness.env });
    await page.wait(async () => page.executeScript<boolean>("return document.hidden"), 10_000);
    await run("xdotool", ["windowmap", "--sync", window], { env: harness.env });
    await waitForHeading(page, LOCKED);
    await page.quit();
  });

  it("changes the master password, logs out, and logs in with the new one", async () => {
    const email = "change.settings@example.test";
    const page = await atSettings(email);
    const next = "Meadow-Lantern-Quiet-82";
    await press(page, "Change master password");
    await fill(page, "Current master password", PASSWORD);
    await fill(page, "New master password", next);
    await fill(page, "Confirm new master password", next);
    await fill(page, "Master password hint (optional)", next);
    await inDialog(page, "Change master password");
    await waitForText(page, "Your password hint cannot be the same as your password.");
    await fill(page, "Master password hint (optional)", "the meadow");
    await inDialog(page, "Change master password");
    await waitForText(page, "Master password changed. Please log in again.");
    await enterCredentials(page, email, PASSWORD);
    await waitForText(page, "Username or password is incorrect");
    await (await page.findElement(By.xpath(`//input[@type="password"]`))).clear();
    await (await page.findElement(By.xpath(`//input[@type="password"]`))).sendKeys(next, Key.ENTER);
    await waitForShell(page);
    await page.quit();
  });

  it("deletes the account after the confirmation and the master password", async () => {
    const email = "delete.settings@example.test";
    const page = await atSettings(email);
    await press(page, "Delete account");
    await inDialog(page, "Continue");
    const password = await page.wait(until.elementLocated(By.css('[role="dialog"] input[type="password"]')), WAIT_MS);
    await password.sendKeys(PASSWORD, Key.ENTER);
    await waitForText(page, "Your account has been deleted");
    await waitForHeading(page, "Log in to Quillock");
    expect(server.control.requests().some((request) => request.method === "DELETE" && request.path === "/api/accounts")).toBe(true);
    await enterCredentials(page, email, PASSWORD);
    await waitForText(page, "Username or password is incorrect");
    await page.quit();
  });
});

describe("vault settings", () => {
  it("clears a copied password after the clipboard delay chosen in the screen", async () => {
    server.control.reset();
    server.control.setSettings({ rateLimit: false });
    await server.control.seed(await vaultFixture());
    driver = await openApp(harness, server.url);
    const page = driver;
    await logInThroughScreens(page, FIXTURE_EMAIL, FIXTURE_PASSWORD);
    await openSettings(page);
    await choose(page, "Clear clipboard", "10 seconds");
    await page.executeScript(`location.hash = "#/vault"`);
    await (await page.wait(until.elementLocated(By.css(`[data-item-id="${ID.bank}"] .font-semibold`)), WAIT_MS)).click();
    await press(page, "Copy password");
    await waitForText(page, "Password copied");
    const x = desktop(harness);
    await page.wait(async () => (await x.clipboardText()) === "Never-Breached-9!", WAIT_MS);
    await page.wait(async () => (await x.clipboardText()) === "", WAIT_MS, "the clipboard was not cleared");
    await page.quit();
  });

  it("creates, renames and deletes a folder in the folders screen", async () => {
    const page = await atSettings("folders.settings@example.test");
    await press(page, "Folders");
    await waitForHeading(page, "Folders");
    await waitForText(page, "There are no folders to list");
    await press(page, "New folder");
    await fill(page, "Name", "Receipts");
    await inDialog(page, "Save");
    await waitForText(page, "Folder added");
    await noDialog(page);
    await page.wait(async () => (await folderNames(page)).includes("Receipts"), WAIT_MS);

    await (await control(page, "Receipts")).click();
    await fill(page, "Name", "Tax receipts");
    await inDialog(page, "Save");
    await waitForText(page, "Folder saved");
    await noDialog(page);
    await page.wait(async () => JSON.stringify(await folderNames(page)) === JSON.stringify(["Tax receipts"]), WAIT_MS);

    await (await control(page, "Tax receipts")).click();
    await inDialog(page, "Delete");
    await waitForText(page, "Are you sure you want to delete this folder?");
    await inDialog(page, "Delete");
    await waitForText(page, "Folder deleted");
    await waitForText(page, "There are no folders to list");
    await page.quit();
  });
});
