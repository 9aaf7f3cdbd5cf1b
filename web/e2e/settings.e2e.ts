// The settings and folders screens in the real window against the in-memory
// test server: one road per test, each with an account of its own.
import { By, Key, until, type WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import {
  choose,
  confirm,
  control,
  enterCredentials,
  fill,
  openRow,
  openSettings,
  press,
  restartPage,
  windowTest,
  setPinInSettings,
  WAIT_MS,
  waitForHeading,
  waitForShell,
  waitForText,
} from "./windowTest";
import { EMAIL as FIXTURE_EMAIL, ID, PASSWORD as FIXTURE_PASSWORD, vaultFixture } from "./vaultFixture";

const PASSWORD = "Lamplight-Orchard-47";
const LOCKED = "Your vault is locked";

const r = windowTest({ noRateLimit: true });

/** A new account, logged in through the screens, with the settings screen open. */
async function atSettings(email: string, settings: Record<string, unknown> = {}): Promise<WebDriver> {
  await r.account(email, PASSWORD);
  const driver = await r.logIn(email, PASSWORD, settings);
  await openSettings(driver);
  return driver;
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
    await r.x.hideWindowOnce(page);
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
    await confirm(page, "Change master password");
    await waitForText(page, "Your password hint cannot be the same as your password.");
    await fill(page, "Master password hint (optional)", "the meadow");
    await confirm(page, "Change master password");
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
    await confirm(page, "Continue");
    const password = await page.wait(until.elementLocated(By.css('[role="dialog"] input[type="password"]')), WAIT_MS);
    await password.sendKeys(PASSWORD, Key.ENTER);
    await waitForText(page, "Your account has been deleted");
    await waitForHeading(page, "Log in to Quillock");
    expect(r.server.control.requests().some((request) => request.method === "DELETE" && request.path === "/api/accounts")).toBe(true);
    await enterCredentials(page, email, PASSWORD);
    await waitForText(page, "Username or password is incorrect");
    await page.quit();
  });
});

describe("vault settings", () => {
  it("clears a copied password after the clipboard delay chosen in the screen", async () => {
    r.server.control.reset();
    r.server.control.setSettings({ rateLimit: false });
    await r.server.control.seed(await vaultFixture());
    const page = await r.logIn(FIXTURE_EMAIL, FIXTURE_PASSWORD);
    await openSettings(page);
    await choose(page, "Clear clipboard", "10 seconds");
    await page.executeScript(`location.hash = "#/vault"`);
    await openRow(page, ID.bank);
    await press(page, "Copy password");
    await waitForText(page, "Password copied");
    await page.wait(async () => (await r.x.clipboardText()) === "Never-Breached-9!", WAIT_MS);
    await page.wait(async () => (await r.x.clipboardText()) === "", WAIT_MS, "the clipboard was not cleared");
    await page.quit();
  });

  it("creates, renames and deletes a folder in the folders screen", async () => {
    const page = await atSettings("folders.settings@example.test");
    await press(page, "Folders");
    await waitForHeading(page, "Folders");
    await waitForText(page, "There are no folders to list");
    await press(page, "New folder");
    await fill(page, "Name", "Receipts");
    await confirm(page, "Save");
    await waitForText(page, "Folder added");
    await noDialog(page);
    await page.wait(async () => (await folderNames(page)).includes("Receipts"), WAIT_MS);

    await (await control(page, "Receipts")).click();
    await fill(page, "Name", "Tax receipts");
    await confirm(page, "Save");
    await waitForText(page, "Folder saved");
    await noDialog(page);
    await page.wait(async () => JSON.stringify(await folderNames(page)) === JSON.stringify(["Tax receipts"]), WAIT_MS);

    await (await control(page, "Tax receipts")).click();
    await confirm(page, "Delete");
    await waitForText(page, "Are you sure you want to delete this folder?");
    await confirm(page, "Delete");
    await waitForText(page, "Folder deleted");
    await waitForText(page, "There are no folders to list");
    await page.quit();
  });
});
