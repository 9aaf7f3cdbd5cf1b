// The item form and the generator in the real window against the in-memory
// test server: one road per test, each from a fresh log-in.
import { By, Key, until, type WebDriver, type WebElement } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { OUT_OF_DATE_MESSAGE } from "../server_api";
import { screenshot } from "./harness";
import { otherClient } from "./otherClient";
import {
  choose,
  element,
  fill,
  go,
  heading,
  openRow,
  press,
  restartPage,
  windowTest,
  valueOf,
  WAIT_MS,
  waitForShell,
  waitForText,
} from "./windowTest";
import { EMAIL, ID, PASSWORD, SSH_PUBLIC_KEY, vaultFixture } from "./vaultFixture";

const ARCHIVED_AT = "2026-01-05T10:00:00.000000Z";

const r = windowTest({
  seed: async () => {
    const fixture = (await vaultFixture()) as { accounts: { ciphers: Record<string, unknown>[] }[] };
    // Another client archived the bank login, which also carries a passkey.
    const bank = fixture.accounts[0].ciphers.find((cipher) => cipher.id === ID.bank)!;
    bank.archivedDate = ARCHIVED_AT;
    return fixture;
  },
  seedEach: true,
});

// ---- page helpers ----

async function waitForTitle(driver: WebDriver, title: string): Promise<void> {
  await driver.wait(
    async () =>
      driver.executeScript<boolean>(`return [...document.querySelectorAll("h1")].some((h) => h.innerText === ${JSON.stringify(title)})`),
    WAIT_MS,
    `waiting for the title "${title}"`,
  );
}

/** The text of the item page whose title begins so, as the user reads it, without the running one-time code. */
async function itemPageText(driver: WebDriver, titleStart = "View "): Promise<string> {
  await driver.wait(
    async () =>
      driver.executeScript<boolean>(
        `return [...document.querySelectorAll("h1")].some((h) => h.innerText.startsWith(${JSON.stringify(titleStart)}))`,
      ),
    WAIT_MS,
  );
  return driver
    .executeScript<string>(
      // The page may be between two items when this runs after the wait above: then it reads as empty.
      `const h = [...document.querySelectorAll("h1")].find((h) => h.innerText.startsWith(${JSON.stringify(titleStart)}));
     return h ? h.closest("header").parentElement.innerText : "";`,
    )
    .then((text) => text.replace(/\n\d{3} \d{3}\n\d{1,2}\n/g, "\n"));
}

async function save(driver: WebDriver, kind: string, toast: string): Promise<void> {
  const buttons = await driver.findElements(By.xpath(`//form//button[@type="submit"][normalize-space(.)="Save"]`));
  await buttons[0].click();
  await waitForText(driver, toast);
  await waitForTitle(driver, `View ${kind}`);
}

async function generatedValue(driver: WebDriver): Promise<string> {
  const box = await element(driver, '[role="dialog"] [data-testid="generated-value"], [data-testid="generated-value"]');
  await driver.wait(async () => (await box.getText()).length > 0, WAIT_MS);
  return box.getText();
}

// ---- the roads ----

describe("creating items", () => {
  it("creates one item of each kind, and reads them back alike after a restart and a sync", async () => {
    const driver = await r.openVault({ vaultTimeout: -2 });
    const shown = new Map<string, string>();

    await press(driver, "New");
    await press(driver, "Login");
    await waitForTitle(driver, "New login");
    await fill(driver, "Item name (required)", "Forum");
    await fill(driver, "Username", "poster");
    await fill(driver, "Password", "Forum-pass-123!");
    await fill(driver, "Authenticator key (TOTP)", "JBSWY3DPEHPK3PXP");
    await fill(driver, "Website (URI)", "https://forum.example.com");
    await press(driver, "Add website");
    await fill(driver, "Website (URI) 2", "https://m.forum.example.com");
    await choose(driver, "Match detection", "Host");
    await save(driver, "login", "Item added");
    shown.set("Forum", await itemPageText(driver));
    expect(shown.get("Forum")).toContain("poster");
    expect(shown.get("Forum")).toContain("https://m.forum.example.com");

    await go(driver, "/vault/new?type=3");
    await waitForTitle(driver, "New card");
    await fill(driver, "Item name (required)", "Travel card");
    await fill(driver, "Cardholder name", "Ann Other");
    await fill(driver, "Number", "5555444433331111");
    expect(await driver.findElement(By.xpath(`//select[@id=//label[.="Brand"]/@for]`)).getAttribute("value")).toBe("Mastercard");
    await choose(driver, "Expiration month", "07 - July");
    await fill(driver, "Expiration year", "2030");
    await fill(driver, "Security code (CVV)", "321");
    await save(driver, "card", "Item added");
    shown.set("Travel card", await itemPageText(driver));
    expect(shown.get("Travel card")).toContain("07 / 2030");

    await go(driver, "/vault/new?type=4");
    await waitForTitle(driver, "New identity");
    await fill(driver, "Item name (required)", "Me at work");
    await choose(driver, "Title", "Dr");
    await fill(driver, "First name", "Ann");
    await fill(driver, "Last name", "Other");
    await fill(driver, "Email", "ann@work.example");
    await fill(driver, "City / Town", "Springfield");
    await save(driver, "identity", "Item added");
    shown.set("Me at work", await itemPageText(driver));
    expect(shown.get("Me at work")).toContain("Dr Ann Other");

    await go(driver, "/vault/new?type=2");
    await waitForTitle(driver, "New note");
    await fill(driver, "Item name (required)", "Door codes");
    await fill(driver, "Notes", "Front: 1234");
    await press(driver, "Add field");
    await fill(driver, "Field label", "Back");
    await choose(driver, "Type", "Hidden");
    await fill(driver, "Value", "5678");
    await save(driver, "note", "Item added");
    shown.set("Door codes", await itemPageText(driver));
    expect(shown.get("Door codes")).toContain("Front: 1234");

    // The key pair is made by the web view's own cryptography.
    await go(driver, "/vault/new?type=5");
    await waitForTitle(driver, "New SSH key");
    await fill(driver, "Item name (required)", "Deploy key");
    await press(driver, "Generate new key");
    await driver.wait(async () => (await valueOf(driver, "Fingerprint")).startsWith("SHA256:"), WAIT_MS, "waiting for the new key");
    const fingerprint = await valueOf(driver, "Fingerprint");
    await save(driver, "SSH key", "Item added");
    shown.set("Deploy key", await itemPageText(driver));
    expect(shown.get("Deploy key")).toContain(fingerprint);

    await restartPage(driver);
    await waitForShell(driver);
    await press(driver, "Sync");
    await waitForText(driver, "Vault synced");
    for (const [name, text] of shown) {
      const id = await driver.executeScript<string>(
        `return [...document.querySelectorAll("[data-item-id]")].find((row) => row.querySelector("span[title]")?.innerText === ${JSON.stringify(name)})?.getAttribute("data-item-id")`,
      );
      expect(id, name).toBeTruthy();
      await openRow(driver, id);
      await driver.wait(async () => (await itemPageText(driver)).includes(name), WAIT_MS);
      expect(await itemPageText(driver)).toBe(text);
    }
    await driver.quit();
  });
});

describe("editing and cloning", () => {
  it("edits and clones one item of each kind", async () => {
    const driver = await r.openVault();
    const cases: [string, string, string, string][] = [
      [ID.github, "login", "Username", "octocat-2"],
      [ID.card, "card", "Cardholder name", "Ann B Other"],
      [ID.identity, "identity", "Company", "Acme Labs"],
      [ID.note, "note", "Notes", "Network: office"],
      // A fingerprint is shown only when it is the public key's: the line's comment changes instead.
      [ID.ssh, "SSH key", "Public key", `${SSH_PUBLIC_KEY} deploy@edited`],
    ];
    for (const [id, kind, label, value] of cases) {
      await openRow(driver, id);
      await waitForTitle(driver, `View ${kind}`);
      await press(driver, "Edit");
      await waitForTitle(driver, `Edit ${kind}`);
      await fill(driver, label, value);
      await save(driver, kind, "Item saved");
      await driver.wait(async () => (await itemPageText(driver)).includes(value), WAIT_MS, `waiting for ${value}`);

      // A toast may stand over the row; the menu opens all the same.
      await driver.executeScript("arguments[0].click()", await element(driver, `[data-item-id="${id}"] button[aria-label="Item options"]`));
      const clone = await driver.wait(until.elementLocated(By.xpath(`//*[@role="menuitem"][normalize-space(.)="Clone"]`)), WAIT_MS);
      await driver.executeScript("arguments[0].click()", clone);
      await waitForTitle(driver, `New ${kind}`);
      const name = await valueOf(driver, "Item name (required)");
      expect(name.endsWith(" - Clone")).toBe(true);
      expect(await valueOf(driver, label)).toBe(value);
      await save(driver, kind, "Item added");
      expect(await itemPageText(driver)).toContain(name);
    }
    await driver.quit();
  });

  it("keeps the passkey and the archive date of an item another client archived", async () => {
    const driver = await r.openVault();
    await openRow(driver, ID.bank);
    await press(driver, "Edit");
    await waitForTitle(driver, "Edit login");
    await waitForText(driver, "This login has a passkey. Passkeys are kept when you save.");
    r.server.control.clearRequests();
    await fill(driver, "Username", "saver-2");
    await save(driver, "login", "Item saved");
    const update = r.server.control.requests().find((request) => request.method === "PUT" && request.path === `/api/ciphers/${ID.bank}`);
    expect(update).toBeDefined();
    const body = JSON.parse(update!.body);
    expect(body.archivedDate).toBe(ARCHIVED_AT);
    expect(body.login.fido2Credentials).toHaveLength(1);
    await driver.quit();
  });
});

describe("an edit another client overtook", () => {
  it("is refused, then shows the newer version, or saves over it with the other password in the history", async () => {
    const driver = await r.openVault();
    const other = await otherClient(r.server.url, EMAIL, PASSWORD);
    const overtaken = async (mine: string, theirs: string) => {
      await fill(driver, "Password", mine);
      // Later than the server's second of grace after the copy the form holds.
      r.server.control.advanceTime(5_000);
      await other.edit(ID.bank, (item) => ({ ...item, login: { ...item.login!, password: theirs } }));
      await (await driver.findElement(By.xpath(`//form//button[@type="submit"][normalize-space(.)="Save"]`))).click();
      await waitForText(driver, OUT_OF_DATE_MESSAGE);
      // Far below it, the refusal still comes to the user: in view, with the focus.
      expect(await driver.executeScript<string>(`return document.activeElement.innerText`)).toContain(OUT_OF_DATE_MESSAGE);
      expect(await valueOf(driver, "Password")).toBe(mine);
    };

    await openRow(driver, ID.bank);
    await press(driver, "Edit");
    await waitForTitle(driver, "Edit login");
    await overtaken("Mine-1!", "Theirs-1!");
    mkdirSync(join(import.meta.dirname, "artifacts"), { recursive: true });
    writeFileSync(join(import.meta.dirname, "artifacts", "edit-overtaken.png"), await screenshot(driver), "base64");
    await press(driver, "Load newer version");
    await driver.wait(async () => (await valueOf(driver, "Password")) === "Theirs-1!", WAIT_MS, "waiting for the newer version");
    expect((await other.item(ID.bank)).login!.password).toBe("Theirs-1!");

    await overtaken("Mine-2!", "Theirs-2!");
    await press(driver, "Save my version");
    await waitForText(driver, "Item saved");
    await waitForTitle(driver, "View login");
    const stored = await other.item(ID.bank);
    expect(stored.login!.password).toBe("Mine-2!");
    expect(stored.passwordHistory.map((entry) => entry.password)).toEqual(["Theirs-2!", "Theirs-1!", "Never-Breached-9!"]);
    await driver.quit();
  });
});

describe("protected items", () => {
  async function repromptShown(driver: WebDriver): Promise<WebElement> {
    return element(driver, '[role="dialog"] input[type="password"]');
  }

  it("opens the form of a protected item only after the master password, by a typed address and after an unlock", async () => {
    const driver = await r.openVault();
    await go(driver, `/vault/${ID.guarded}/edit`);
    await repromptShown(driver);
    await (await driver.findElement(By.xpath(`//*[@role="dialog"]//button[normalize-space(.)="Cancel"]`))).click();
    await driver.wait(async () => (await driver.executeScript<string>("return location.hash")) === "#/vault", WAIT_MS);
    expect(await driver.findElements(By.xpath(`//h1[normalize-space(.)="Edit login"]`))).toHaveLength(0);

    await go(driver, `/vault/${ID.guarded}/edit`);
    await (await repromptShown(driver)).sendKeys(PASSWORD + Key.ENTER);
    await waitForTitle(driver, "Edit login");
    expect(await valueOf(driver, "Password")).toBe("guarded-pw");

    await press(driver, "Account");
    await press(driver, "Lock now");
    await fill(driver, "Master password", PASSWORD + Key.ENTER);
    await waitForShell(driver);
    // The unlock returns to the form's address, which asks again before showing it.
    await repromptShown(driver);
    expect(await driver.findElements(By.xpath(`//h1[normalize-space(.)="Edit login"]`))).toHaveLength(0);
    await driver.quit();
  });
});

describe("the generator", () => {
  it("generates a password and then a passphrase into a login, and the screen remembers both", async () => {
    const driver = await r.openVault();
    await go(driver, "/vault/new?type=1");
    await waitForTitle(driver, "New login");
    await fill(driver, "Item name (required)", "Generated");

    await press(driver, "Generate password");
    await waitForText(driver, "Generate password");
    const password = await generatedValue(driver);
    await press(driver, "Use this password");
    expect(await valueOf(driver, "Password")).toBe(password);

    await press(driver, "Generate password");
    await (await element(driver, '[role="dialog"] [role="radio"]:nth-child(2)')).click();
    await driver.wait(async () => (await generatedValue(driver)).includes("-"), WAIT_MS, "waiting for a passphrase");
    const passphrase = await generatedValue(driver);
    await press(driver, "Use this passphrase");
    await press(driver, "Overwrite");
    await driver.wait(async () => (await valueOf(driver, "Password")) === passphrase, WAIT_MS);
    await save(driver, "login", "Item added");

    await go(driver, "/generator");
    await driver.wait(async () => (await heading(driver)) === "Generator", WAIT_MS);
    expect(await (await element(driver, '[role="radio"][aria-checked="true"]')).getText()).toBe("Passphrase");
    await press(driver, "Generator history");
    await waitForText(driver, passphrase);
    const history = await driver.executeScript<string>(`return document.querySelector('[role="dialog"]').innerText`);
    expect(history.indexOf(passphrase)).toBeLessThan(history.indexOf(password));
    await driver.quit();
  });
});
