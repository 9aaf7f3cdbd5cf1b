// The vault screens in the real window against the in-memory test server:
// one road per test, each from a fresh log-in.
import { createHash, randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key, until, type WebDriver } from "selenium-webdriver";
import { beforeAll, describe, expect, it } from "vitest";
import {
  answerNextFilePick,
  confirm,
  element,
  heading,
  menuEntry,
  openRow,
  pageText,
  press,
  windowTest,
  WAIT_MS,
  waitForText,
} from "./windowTest";
import { buildRangeBinary, RANGE_BINARY, rangeService } from "./builds";
import { otherClient } from "./otherClient";
import { BREACHED_PASSWORD, EMAIL, FOLDER_ID, ID, PASSWORD, vaultFixture } from "./vaultFixture";
import { CipherKind, newCipher, SymmetricKey } from "../vault_crypto";

const r = windowTest({ seed: () => vaultFixture(), seedEach: true });

// ---- page helpers ----

async function byText(driver: WebDriver, text: string, tag = "*") {
  return driver.wait(until.elementLocated(By.xpath(`//${tag}[normalize-space(.)=${JSON.stringify(text)}]`)), WAIT_MS);
}

async function path(driver: WebDriver): Promise<string> {
  return driver.executeScript<string>("return decodeURIComponent(location.hash.slice(1))");
}

/** A sidebar entry by its label (its count stands beside it). */
async function entry(driver: WebDriver, label: string): Promise<void> {
  const xpath = `//aside//button[.//span[normalize-space(.)=${JSON.stringify(label)}]]`;
  await (await driver.wait(until.elementLocated(By.xpath(xpath)), WAIT_MS)).click();
}

async function type(driver: WebDriver, css: string, text: string): Promise<void> {
  const input = await element(driver, css);
  await input.clear();
  await input.sendKeys(text);
}

async function answerReprompt(driver: WebDriver): Promise<void> {
  const dialog = await element(driver, '[role="dialog"] input[type="password"]');
  await dialog.sendKeys(PASSWORD + Key.ENTER);
  await driver.wait(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 0, WAIT_MS);
}

async function rowIds(driver: WebDriver): Promise<string[]> {
  return driver.executeScript<string[]>(
    `return [...document.querySelectorAll("[data-item-id]")].map((e) => e.getAttribute("data-item-id"))`,
  );
}

describe("browsing the vault", () => {
  it("narrows by scope, filter and folder", async () => {
    const driver = await r.openVault();
    expect(await rowIds(driver)).toHaveLength(8);
    await entry(driver, "My vault");
    await driver.wait(async () => (await rowIds(driver)).length === 7, WAIT_MS);
    expect(await path(driver)).toBe("/vault?v=mine");
    await entry(driver, "Login");
    expect(await heading(driver)).toBe("Logins");
    expect(await rowIds(driver)).toEqual([ID.bank, ID.github, ID.guarded]);
    await entry(driver, "Work");
    expect(await path(driver)).toBe(`/vault?v=mine&f=folder:${FOLDER_ID}`);
    expect(await rowIds(driver)).toEqual([ID.github]);
    await entry(driver, "Acme");
    expect(await heading(driver)).toBe("Acme");
    expect(await rowIds(driver)).toEqual([ID.shared]);
    await driver.quit();
  });

  it("searches and clears the search", async () => {
    const driver = await r.openVault();
    await openRow(driver, ID.github);
    await waitForText(driver, "View login");
    await type(driver, 'input[placeholder="Search vault"]', "VISA");
    await driver.wait(async () => (await rowIds(driver)).join() === ID.card, WAIT_MS, "waiting for the card alone");
    expect(await heading(driver)).toBe("Search");
    expect(await pageText(driver)).toContain("View login");
    await press(driver, "Clear search");
    await driver.wait(async () => (await rowIds(driver)).length === 8, WAIT_MS, "waiting for every item again");
    await driver.quit();
  });

  it("opens an item of every kind", async () => {
    const driver = await r.openVault();
    for (const [id, title, shows] of [
      [ID.github, "View login", "octocat"],
      [ID.card, "View card", "03 / 2031"],
      [ID.identity, "View identity", "Ann Other"],
      [ID.note, "View note", "Network: home"],
      [ID.ssh, "View SSH key", "SHA256:5uVjm0RWKAzyJEb5oSX3Q9I8WnXM8ZIjgOBX1Nmnfi0"],
    ]) {
      await openRow(driver, id);
      await waitForText(driver, title);
      await waitForText(driver, shows);
      expect(await path(driver)).toBe(`/vault/${id}`);
    }
    await driver.quit();
  });
});

describe("secrets", () => {
  it("copies a password and clears the clipboard after the set time", async () => {
    const driver = await r.openVault({ clearClipboard: 2 });
    await openRow(driver, ID.bank);
    await press(driver, "Copy password");
    await waitForText(driver, "Password copied");
    await driver.wait(async () => (await r.x.clipboardText()) === "Never-Breached-9!", WAIT_MS);
    await driver.wait(async () => (await r.x.clipboardText()) === "", WAIT_MS, "the clipboard was not cleared");
    await driver.quit();
  });

  it("asks for the master password once per five minutes and shows no code in the list", async () => {
    const driver = await r.openVault();
    // Once the other login shows its code, the protected one would have shown its own.
    await element(driver, `[data-item-id="${ID.github}"] [aria-label="Copy verification code"]`);
    const badges = await driver.findElements(By.css(`[data-item-id="${ID.guarded}"] [aria-label="Copy verification code"]`));
    expect(badges).toHaveLength(0);

    await openRow(driver, ID.guarded);
    await answerReprompt(driver);
    await waitForText(driver, "careful");
    await openRow(driver, ID.bank);
    await waitForText(driver, "saver");
    await openRow(driver, ID.guarded);
    await waitForText(driver, "careful");
    expect(await driver.findElements(By.css('[role="dialog"]'))).toHaveLength(0);
    await driver.quit();
  });
});

describe("the exposure check", () => {
  beforeAll(buildRangeBinary, 300_000);

  const rangeServer = rangeService();

  it("checks a password against the range service and sends only five digits of its digest", async () => {
    const range = await rangeServer.start();
    range.control.setBreachedPasswords([{ password: BREACHED_PASSWORD, count: 3_861_493 }]);
    const driver = await r.logIn(EMAIL, PASSWORD, {}, RANGE_BINARY);
    range.control.clearRequests();
    // The count is written in the page's own locale.
    const count = await driver.executeScript<string>("return (3861493).toLocaleString()");
    for (const [id, verdict] of [
      [ID.github, `Exposed ${count} times`],
      [ID.bank, "Not found in known breaches"],
    ]) {
      await openRow(driver, id);
      await press(driver, "Check if password has been exposed");
      await waitForText(driver, verdict);
    }
    const digest = (text: string) => createHash("sha1").update(text).digest("hex").toUpperCase();
    expect(range.control.requests().map((r) => `${r.method} ${r.path}`)).toEqual([
      `GET /range/${digest(BREACHED_PASSWORD).slice(0, 5)}`,
      `GET /range/${digest("Never-Breached-9!").slice(0, 5)}`,
    ]);
    expect(range.control.requests().map((r) => r.headers.authorization)).toEqual([undefined, undefined]);

    // When the service cannot be reached, the transport's reason is told and the check can be asked again.
    await range.close();
    await openRow(driver, ID.github);
    await press(driver, "Check if password has been exposed");
    await waitForText(driver, "Couldn't connect to server");
    await press(driver, "Check if password has been exposed");
    await driver.quit();
  });
});

describe("changing items", () => {
  it("sends an item to the trash, restores it and deletes it for good", async () => {
    const driver = await r.openVault();
    await openRow(driver, ID.bank);
    await press(driver, "Delete");
    await confirm(driver, "Delete");
    await waitForText(driver, "Item sent to trash");
    await driver.wait(async () => !(await rowIds(driver)).includes(ID.bank), WAIT_MS);

    await entry(driver, "Trash");
    await waitForText(driver, "Items that have been in trash more than 30 days will be automatically deleted.");
    await openRow(driver, ID.bank);
    await waitForText(driver, "This item is in the trash. Restore it to make changes.");
    await press(driver, "Restore");
    await waitForText(driver, "Item restored");
    await driver.wait(async () => !(await rowIds(driver)).includes(ID.bank), WAIT_MS);
    await waitForText(driver, "No items in trash");

    // The view stays on the restored item; its menu sends it back to the trash without leaving it.
    await press(driver, "Options");
    await menuEntry(driver, "Delete");
    await confirm(driver, "Delete");
    await waitForText(driver, "This item is in the trash. Restore it to make changes.");
    await press(driver, "Delete permanently");
    await confirm(driver, "Delete");
    await waitForText(driver, "Item permanently deleted");
    await driver.wait(async () => (await path(driver)) === "/vault?f=trash", WAIT_MS);
    await waitForText(driver, "No items in trash");
    await driver.quit();
  });

  it("adds an attachment, saves its download where the user chose, and deletes it", async () => {
    const driver = await r.openVault();
    await openRow(driver, ID.note);
    await answerNextFilePick(driver, "../notes.txt", "attached text");
    await press(driver, "Add");
    await waitForText(driver, "Attachment saved");
    await waitForText(driver, "../notes.txt");

    // The download goes through the host's save dialog, which offers the
    // cleaned name, to the path the user types.
    await press(driver, "Download");
    expect(await r.x.suggestedSaveName()).toBe("notes.txt");
    const target = join(r.harness.home, "downloaded notes.txt");
    await r.x.answerSaveDialog({ path: target });
    await waitForText(driver, "Attachment downloaded");
    expect(readFileSync(target, "utf8")).toBe("attached text");

    await press(driver, "Delete attachment");
    await confirm(driver, "Delete");
    await waitForText(driver, "Attachment deleted");
    await waitForText(driver, "No attachments.");
    await driver.quit();
  });

  it("moves a personal item with its passkey to an organisation", async () => {
    const driver = await r.openVault();
    await openRow(driver, ID.bank);
    await waitForText(driver, "Passkey");
    await press(driver, "Options");
    await menuEntry(driver, "Move to organization");
    await (await byText(driver, "Engineering", '*[@role="dialog"]//span')).click();
    await press(driver, "Move");
    await waitForText(driver, "Bank moved to Acme");
    await waitForText(driver, "Owner");
    // The server now holds the passkey under the organisation's key, and the view still shows it.
    expect(await pageText(driver)).toContain("Passkey");
    await driver.quit();
  });

  it("opens the items of organisations another client made under keys led by one and two zero bytes", async () => {
    const driver = await r.openVault();
    const other = await otherClient(r.server.url, EMAIL, PASSWORD);
    const made: { name: string; username: string; id: string }[] = [];
    for (const zeros of [1, 2]) {
      // The window's engine gives such a key back short unless the client puts its zeros back.
      const bytes = new Uint8Array(randomBytes(64));
      bytes.fill(0, 0, zeros);
      bytes[zeros] = bytes[zeros] || 1;
      const name = `Led by ${zeros} zero bytes`;
      const username = `user-of-${zeros}`;
      const login = { ...newCipher(CipherKind.Login), name: `${name} login` };
      login.login = { ...login.login!, username };
      const [id] = await other.createOrganization(name, new SymmetricKey(bytes), [login]);
      made.push({ name, username, id });
    }
    await press(driver, "Sync");
    await waitForText(driver, "Vault synced");
    const listed = async () => {
      const ids = await rowIds(driver);
      return made.every(({ id }) => ids.includes(id));
    };
    await driver.wait(listed, WAIT_MS, "waiting for their items");
    const shown = await pageText(driver);
    expect(shown).not.toContain("could not be opened");
    expect(shown).not.toContain("[error: cannot decrypt]");
    for (const { name, username, id } of made) {
      await entry(driver, name);
      await driver.wait(async () => (await rowIds(driver)).join() === id, WAIT_MS, `waiting for the item of ${name} alone`);
      await openRow(driver, id);
      await waitForText(driver, username);
    }
    await driver.quit();
  });

  it("adds a folder, then deletes it from its own list", async () => {
    const driver = await r.openVault();
    await press(driver, "New folder");
    await type(driver, '[role="dialog"] input', "  Travel  " + Key.ENTER);
    await waitForText(driver, "Folder added");
    await entry(driver, "Travel");
    expect(await heading(driver)).toBe("Travel");
    await press(driver, "Edit folder");
    await press(driver, "Delete");
    await confirm(driver, "Delete");
    await waitForText(driver, "Folder deleted");
    await driver.wait(async () => (await path(driver)) === "/vault", WAIT_MS);
    expect(await pageText(driver)).not.toContain("Travel");
    await driver.quit();
  });
});
