// Export and import in the real window against the in-memory test server:
// a password-protected export saved where the user chose, read back into a
// second account.
import { readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { By, Key, until, type WebDriver } from "selenium-webdriver";
import { beforeAll, describe, expect, it } from "vitest";
import { answerNextFilePick, choose, confirm, field, go, press, windowTest, WAIT_MS, waitForHeading, waitForText } from "./windowTest";
import { EMAIL, PASSWORD, vaultFixture } from "./vaultFixture";

const SECOND_EMAIL = "importer@example.test";
const SECOND_PASSWORD = "another horse battery staple";
const FILE_PASSWORD = "file password 1";
const LARGE_EMAIL = "large-import@example.test";
const LARGE_ROWS = 2_400;
const LARGE_FOLDERS = ["Work", "Home", "Games"];
const LOST_EMAIL = "lost-answer@example.test";

const r = windowTest({ seed: () => vaultFixture() });

/**
 * The next file pick answers a Bitwarden CSV of LARGE_ROWS small rows with long notes: about
 * 10 kB each once encrypted, 24 MB in all, so three requests. The file is made in the page, so
 * its 17 MB do not travel through the driver.
 */
async function answerWithLargeFile(driver: WebDriver): Promise<void> {
  await driver.executeScript(
    `const folders = ${JSON.stringify(LARGE_FOLDERS)};
     const rows = ["folder,type,name,notes,login_username,login_password"];
     for (let i = 0; i < ${LARGE_ROWS}; i++) {
       rows.push([folders[i % folders.length], "login", "Row " + i, String(i).padEnd(7000, "n"), "user" + i, "pw" + i].join(","));
     }
     const click = HTMLInputElement.prototype.click;
     HTMLInputElement.prototype.click = function () {
       HTMLInputElement.prototype.click = click;
       const files = new DataTransfer();
       files.items.add(new File([rows.join("\\n")], "large.csv", { type: "text/csv" }));
       this.files = files.files;
       this.dispatchEvent(new Event("change", { bubbles: true }));
     };`,
  );
}

/** Faults of the test server, through its own switch. */
async function addFaults(...faults: Array<Record<string, unknown>>): Promise<void> {
  for (const fault of faults) {
    const answer = await fetch(`${r.server.url}/__test/faults`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(fault),
    });
    expect(answer.ok).toBe(true);
  }
}

function serverStore(): ServerStore {
  return (r.server as unknown as { app: { store: ServerStore } }).app.store;
}

function itemsOf(email: string) {
  const { users, ciphers } = serverStore();
  const user = [...users.values()].find((entry) => entry.email === email)!;
  return { user, items: [...ciphers.values()].filter((cipher) => cipher.userId === user.id) };
}

beforeAll(async () => {
  await r.account(SECOND_EMAIL, SECOND_PASSWORD, { name: "Importer" });
  await r.account(LARGE_EMAIL, SECOND_PASSWORD, { name: "Large" });
  await r.account(LOST_EMAIL, SECOND_PASSWORD, { name: "Lost" });
});

describe("export and import", () => {
  it("exports a password-protected file to the chosen path with mode 0600 and imports it into a second account", async () => {
    let driver = await r.logIn(EMAIL, PASSWORD);
    await go(driver, "/settings/export");
    await waitForHeading(driver, "Export vault");
    await choose(driver, "File format", ".json (Encrypted)");
    await (await driver.wait(until.elementLocated(By.xpath(`//label[.//span[normalize-space(.)="Password protected"]]`)), WAIT_MS)).click();
    await (await field(driver, "File password")).sendKeys(FILE_PASSWORD);
    await (await field(driver, "Confirm file password")).sendKeys(FILE_PASSWORD);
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
    await (await field(driver, "File password (for password-protected exports)")).sendKeys(FILE_PASSWORD);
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

  it("imports more than one request may carry into a server with the 20 MB limit, with progress that moves", async () => {
    const driver = await r.logIn(LARGE_EMAIL, SECOND_PASSWORD);
    await go(driver, "/settings/import");
    await waitForHeading(driver, "Import items");
    await choose(driver, "File format", "Bitwarden / Vaultwarden (csv)");
    await answerWithLargeFile(driver);
    await driver.executeScript(
      `// Every text the progress shows, and the longest gap between two frames while it runs.
       window.__progress = [];
       window.__maxFrameGap = 0;
       new MutationObserver(() => {
         const text = document.querySelector('[role="status"]')?.textContent;
         if (text && window.__progress.at(-1) !== text) window.__progress.push(text);
       }).observe(document.body, { subtree: true, childList: true, characterData: true });
       let last = performance.now();
       const frame = (now) => {
         window.__maxFrameGap = Math.max(window.__maxFrameGap, now - last);
         last = now;
         requestAnimationFrame(frame);
       };
       requestAnimationFrame(frame);`,
    );
    await press(driver, "Choose file");
    await waitForText(driver, "large.csv");
    r.server.control.clearRequests();
    await press(driver, "Import data");
    await waitForText(driver, `${LARGE_ROWS} item(s) will be imported into your vault.`);
    await confirm(driver, "Import");
    await waitForText(driver, `Imported ${LARGE_ROWS} item(s)`);

    const progress = await driver.executeScript<string[]>("return window.__progress");
    // The toast speaks through a status region too; the progress lines are the ones with counts.
    const counts = progress.flatMap((text) => {
      const found = text.match(/encrypted ([\d,]+) of [\d,]+ · sent ([\d,]+) of/);
      return found ? [found.slice(1).map((value) => Number(value.replaceAll(",", "")))] : [];
    });
    expect(counts.some(([encrypted]) => encrypted > 0 && encrypted < LARGE_ROWS)).toBe(true);
    expect(counts.some(([, sent]) => sent > 0 && sent < LARGE_ROWS)).toBe(true);
    console.log(
      `import of ${LARGE_ROWS} rows: longest frame gap ${Math.round(await driver.executeScript<number>("return window.__maxFrameGap"))} ms`,
    );

    const imports = r.server.control.requests().filter((request) => request.path === "/api/ciphers/import");
    expect(imports.length).toBeGreaterThan(1);
    for (const request of imports) expect(Buffer.byteLength(request.body)).toBeLessThanOrEqual(20_000_000);
    expect(r.server.control.requests().filter((request) => request.path === "/api/folders")).toHaveLength(LARGE_FOLDERS.length);

    // Every row is on the server, each folder made once, a third of the items in each.
    const { user, items } = itemsOf(LARGE_EMAIL);
    const folders = [...serverStore().folders.values()].filter((folder) => folder.userId === user.id);
    expect(folders).toHaveLength(LARGE_FOLDERS.length);
    expect(items).toHaveLength(LARGE_ROWS);
    const perFolder = new Map(folders.map((folder) => [folder.id, 0]));
    for (const item of items) {
      const folder = item.folderOf.get(user.id)!;
      perFolder.set(folder, (perFolder.get(folder) ?? 0) + 1);
    }
    expect([...perFolder.values()]).toEqual([800, 800, 800]);
    await driver.quit();
  }, 240_000);

  it("tells as many imported items as the server holds when an answer is lost after the server applied the request", async () => {
    const driver = await r.logIn(LOST_EMAIL, SECOND_PASSWORD);
    await go(driver, "/settings/import");
    await waitForHeading(driver, "Import items");
    await choose(driver, "File format", "Bitwarden / Vaultwarden (csv)");
    await answerWithLargeFile(driver);
    await press(driver, "Choose file");
    await waitForText(driver, "large.csv");
    // The first request goes through; the second is applied and its connection breaks before the answer.
    await addFaults(
      { method: "POST", path: "/api/ciphers/import" },
      { method: "POST", path: "/api/ciphers/import", answer: "reset", applied: true },
    );
    await press(driver, "Import data");
    await waitForText(driver, `${LARGE_ROWS} item(s) will be imported into your vault.`);
    await confirm(driver, "Import");
    const alert = await driver.wait(until.elementLocated(By.css('[role="alert"]')), 120_000, "waiting for the import's failure");
    const held = itemsOf(LOST_EMAIL).items.length;
    expect(held).toBeGreaterThan(LARGE_ROWS / 2);
    expect(held).toBeLessThan(LARGE_ROWS);
    // The sentence whole on its line, the transport's own text on the line beneath it.
    const shown = await driver.executeScript<string>("return arguments[0].innerText", alert);
    const [sentence, beneath, ...more] = shown.split("\n").filter((line) => line.trim() !== "");
    expect(sentence.startsWith(`The import stopped after ${held} of ${LARGE_ROWS} item(s): `)).toBe(true);
    expect(sentence.endsWith(`Those ${held} item(s) are in your vault; importing the same file again would add them a second time.`)).toBe(
      true,
    );
    expect(beneath).toMatch(/^error sending request for url \(/);
    expect(more).toEqual([]);
    await driver.quit();
  }, 240_000);
});

interface ServerStore {
  users: Map<string, { id: string; email: string }>;
  folders: Map<string, { id: string; userId: string }>;
  ciphers: Map<string, { userId: string | null; folderOf: Map<string, string> }>;
}
