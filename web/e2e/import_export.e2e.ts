// Export and import in the real window against the in-memory test server:
// a password-protected export saved where the user chose, read back into a
// second account.
import { readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { By, Key, until, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  logInThroughScreens,
  openApp,
  press,
  QUICK_PBKDF2,
  registerFromNode,
  startTestServer,
  type TestServer,
  WAIT_MS,
  waitForHeading,
  waitForText,
} from "./appServer";
import { desktop } from "./desktop";
import { type Harness, type SecretService, startHarness, startSecretService } from "./harness";
import { EMAIL, PASSWORD, vaultFixture } from "./vaultFixture";

const SECOND_EMAIL = "importer@example.test";
const SECOND_PASSWORD = "another horse battery staple";
const FILE_PASSWORD = "file password 1";

let secrets: SecretService;
let harness: Harness;
let x: ReturnType<typeof desktop>;
let server: TestServer;

beforeAll(async () => {
  server = await startTestServer();
  server.control.reset();
  await server.control.seed(await vaultFixture());
  await registerFromNode(server.url, { email: SECOND_EMAIL, name: "Importer", password: SECOND_PASSWORD, hint: "", kdf: QUICK_PBKDF2 });
  secrets = await startSecretService();
  harness = await startHarness(secrets.env);
  x = desktop(harness);
}, 120_000);

afterAll(async () => {
  await harness?.stop();
  await secrets?.stop();
  await server?.close();
});

async function goTo(driver: WebDriver, route: string, title: string): Promise<void> {
  await driver.executeScript(`location.hash = ${JSON.stringify("#" + route)}`);
  await waitForHeading(driver, title);
}

/** A labelled control of the screen's form: input, select or text area. */
async function labelled(driver: WebDriver, label: string) {
  const xpath = `//*[(self::input or self::select or self::textarea) and @id=//label[normalize-space(.)=${JSON.stringify(label)}]/@for]`;
  return driver.wait(until.elementLocated(By.xpath(xpath)), WAIT_MS, `waiting for "${label}"`);
}

async function selectOption(driver: WebDriver, label: string, option: string): Promise<void> {
  await (await labelled(driver, label)).findElement(By.xpath(`.//option[normalize-space(.)=${JSON.stringify(option)}]`)).click();
}

async function confirmInDialog(driver: WebDriver, label: string): Promise<void> {
  const xpath = `(//*[@role="dialog"])[last()]//button[normalize-space(.)=${JSON.stringify(label)}]`;
  await (await driver.wait(until.elementLocated(By.xpath(xpath)), WAIT_MS)).click();
}

// The page's file chooser is the web view's own; the test hands it the file
// read from disk through the same input element.
async function answerNextFilePick(driver: WebDriver, name: string, text: string): Promise<void> {
  await driver.executeScript(
    `const click = HTMLInputElement.prototype.click;
     HTMLInputElement.prototype.click = function () {
       HTMLInputElement.prototype.click = click;
       const files = new DataTransfer();
       files.items.add(new File([${JSON.stringify(text)}], ${JSON.stringify(name)}, { type: "application/json" }));
       this.files = files.files;
       this.dispatchEvent(new Event("change", { bubbles: true }));
     };`,
  );
}

describe("export and import", () => {
  it("exports a password-protected file to the chosen path with mode 0600 and imports it into a second account", async () => {
    let driver = await openApp(harness, server.url);
    await logInThroughScreens(driver, EMAIL, PASSWORD);
    await goTo(driver, "/settings/export", "Export vault");
    await selectOption(driver, "File format", ".json (Encrypted)");
    await (await driver.wait(until.elementLocated(By.xpath(`//label[.//span[normalize-space(.)="Password protected"]]`)), WAIT_MS)).click();
    await (await labelled(driver, "File password")).sendKeys(FILE_PASSWORD);
    await (await labelled(driver, "Confirm file password")).sendKeys(FILE_PASSWORD);
    await press(driver, "Export vault");
    await confirmInDialog(driver, "Export vault");
    const reprompt = await driver.wait(until.elementLocated(By.css('[role="dialog"] input[type="password"]')), WAIT_MS);
    await reprompt.sendKeys(PASSWORD + Key.ENTER);

    expect(await x.suggestedSaveName()).toMatch(/^quillock_export_encrypted_\d{4}-\d\d-\d{6}\.json$/);
    const target = join(harness.home, "vault export.json");
    await x.answerSaveDialog({ path: target });
    await waitForText(driver, "Vault exported");
    expect(statSync(target).mode & 0o777).toBe(0o600);
    const text = readFileSync(target, "utf8");
    expect(JSON.parse(text)).toMatchObject({ encrypted: true, passwordProtected: true, kdfType: 0, kdfIterations: 600000 });
    await driver.quit();

    driver = await openApp(harness, server.url);
    await logInThroughScreens(driver, SECOND_EMAIL, SECOND_PASSWORD);
    await goTo(driver, "/settings/import", "Import items");
    await answerNextFilePick(driver, "vault export.json", text);
    await press(driver, "Choose file");
    await waitForText(driver, "vault export.json");
    await (await labelled(driver, "File password (for password-protected exports)")).sendKeys(FILE_PASSWORD);
    await press(driver, "Import data");
    await waitForText(driver, "7 item(s) will be imported into your vault.");
    await confirmInDialog(driver, "Import");
    await waitForText(driver, "Imported 7 item(s)");
    await driver.wait(async () => (await driver.executeScript<string>("return location.hash")).startsWith("#/vault"), WAIT_MS);
    // The sync after the import brings the new items and their folder.
    await driver.wait(
      async () => (await driver.findElements(By.css("[data-item-id]"))).length === 7,
      WAIT_MS,
      "waiting for the imported rows",
    );
    for (const name of ["GitHub", "Bank", "Guarded", "Visa card", "Passport", "Wi-Fi", "Server key"]) await waitForText(driver, name);
    await driver.wait(
      until.elementLocated(By.xpath(`//aside//span[normalize-space(.)="Work"]`)),
      WAIT_MS,
      "waiting for the imported folder",
    );
    await driver.quit();
  }, 180_000);
});
