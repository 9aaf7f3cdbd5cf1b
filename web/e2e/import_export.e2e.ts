// Export and import in the real window against the in-memory test server:
// a password-protected export saved where the user chose, read back into a
// second account.
import { readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { By, Key, until } from "selenium-webdriver";
import { beforeAll, describe, expect, it } from "vitest";
import { press, WAIT_MS, waitForHeading, waitForText } from "./appServer";
import { answerNextFilePick, choose, confirm, go, labelled, road } from "./road";
import { EMAIL, PASSWORD, vaultFixture } from "./vaultFixture";

const SECOND_EMAIL = "importer@example.test";
const SECOND_PASSWORD = "another horse battery staple";
const FILE_PASSWORD = "file password 1";

const r = road({ seed: () => vaultFixture() });

beforeAll(async () => {
  await r.account(SECOND_EMAIL, SECOND_PASSWORD, { name: "Importer" });
});

describe("export and import", () => {
  it("exports a password-protected file to the chosen path with mode 0600 and imports it into a second account", async () => {
    let driver = await r.logIn(EMAIL, PASSWORD);
    await go(driver, "/settings/export");
    await waitForHeading(driver, "Export vault");
    await choose(driver, "File format", ".json (Encrypted)");
    await (await driver.wait(until.elementLocated(By.xpath(`//label[.//span[normalize-space(.)="Password protected"]]`)), WAIT_MS)).click();
    await (await labelled(driver, "File password")).sendKeys(FILE_PASSWORD);
    await (await labelled(driver, "Confirm file password")).sendKeys(FILE_PASSWORD);
    await press(driver, "Export vault");
    await confirm(driver, "Export vault");
    const reprompt = await driver.wait(until.elementLocated(By.css('[role="dialog"] input[type="password"]')), WAIT_MS);
    await reprompt.sendKeys(PASSWORD + Key.ENTER);

    expect(await r.x.suggestedSaveName()).toMatch(/^quillock_export_encrypted_\d{4}-\d\d-\d{6}\.json$/);
    const target = join(r.harness.home, "vault export.json");
    await r.x.answerSaveDialog({ path: target });
    await waitForText(driver, "Vault exported");
    expect(statSync(target).mode & 0o777).toBe(0o600);
    const text = readFileSync(target, "utf8");
    expect(JSON.parse(text)).toMatchObject({ encrypted: true, passwordProtected: true, kdfType: 0, kdfIterations: 600000 });
    await driver.quit();

    driver = await r.logIn(SECOND_EMAIL, SECOND_PASSWORD);
    await go(driver, "/settings/import");
    await waitForHeading(driver, "Import items");
    await answerNextFilePick(driver, "vault export.json", text, { type: "application/json" });
    await press(driver, "Choose file");
    await waitForText(driver, "vault export.json");
    await (await labelled(driver, "File password (for password-protected exports)")).sendKeys(FILE_PASSWORD);
    await press(driver, "Import data");
    await waitForText(driver, "7 item(s) will be imported into your vault.");
    await confirm(driver, "Import");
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
