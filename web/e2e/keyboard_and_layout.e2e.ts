// Dialogs, messages and layout tried as a new user would, with real key
// presses in the real window: the keyboard stays in a dialog and comes back to
// its opener, the server address shows whole and refuses what is none, the
// focus lands where the next key belongs after the common steps, a changed
// form asks before it is left, and names and phrases are not cut where there
// is room.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Key, type WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import { CipherKind, type DecryptedCipher, newCipher } from "../vault_crypto";
import {
  confirm,
  element,
  enterCredentials,
  field,
  go,
  logInThroughScreens,
  pageText,
  press,
  windowTest,
  routePath,
  WAIT_MS,
  waitForHeading,
  waitForShell,
  waitForText,
} from "./windowTest";
import { screenshot } from "./harness";
import { EMAIL, ID, PASSWORD, TOTP_SECRET, vaultFixture } from "./vaultFixture";

const ARTIFACTS = join(import.meta.dirname, "artifacts");
const FORUM = "0f0f0f0f-0000-4000-8000-000000000201";
const FORUM_CLONE = "0f0f0f0f-0000-4000-8000-000000000202";

function forumLogin(id: string, name: string): DecryptedCipher {
  const base = { ...newCipher(CipherKind.Login), id, name };
  return { ...base, login: { ...base.login!, username: "poster", password: "Forum-pass-42!", totp: TOTP_SECRET, uris: [] } };
}

const r = windowTest({
  seed: () => vaultFixture([forumLogin(FORUM, "Example Forum"), forumLogin(FORUM_CLONE, "Example Forum - Clone")]),
  seedEach: true,
});

// ---- page helpers ----

/** What the focused element is, as a user would name it. */
async function focused(driver: WebDriver): Promise<{ name: string; inDialog: boolean }> {
  return driver.executeScript<{ name: string; inDialog: boolean }>(`
    const el = document.activeElement;
    const label = el?.id ? document.querySelector('label[for="' + el.id + '"]')?.innerText : null;
    return {
      name: (el?.getAttribute("aria-label") || label || el?.innerText || el?.tagName || "").trim(),
      inDialog: !!el?.closest('[role="dialog"]'),
    };`);
}

async function keys(driver: WebDriver, ...sequence: string[]): Promise<void> {
  await driver
    .actions()
    .sendKeys(...sequence)
    .perform();
}

/** A key pressed with a modifier held down, as a hand does. */
async function withModifier(driver: WebDriver, modifier: string, key: string): Promise<void> {
  await driver.actions().keyDown(modifier).sendKeys(key).keyUp(modifier).perform();
}

async function dialogCount(driver: WebDriver): Promise<number> {
  return driver.executeScript<number>(`return document.querySelectorAll('[role="dialog"]').length`);
}

async function waitForDialog(driver: WebDriver, title: string): Promise<void> {
  await driver.wait(
    async () =>
      driver.executeScript<boolean>(
        `return [...document.querySelectorAll('[role="dialog"] h2')].some((h) => h.innerText === ${JSON.stringify(title)})`,
      ),
    WAIT_MS,
    `waiting for the dialog "${title}"`,
  );
}

async function waitForNoDialog(driver: WebDriver): Promise<void> {
  await driver.wait(async () => (await dialogCount(driver)) === 0, WAIT_MS, "waiting for the dialog to close");
}

/** A heading of any pane: the list's own stands first beside an open item. */
async function waitForAnyHeading(driver: WebDriver, text: string): Promise<void> {
  await driver.wait(
    async () =>
      driver.executeScript<boolean>(`return [...document.querySelectorAll("h1")].some((h) => h.innerText === ${JSON.stringify(text)})`),
    WAIT_MS,
    `waiting for the heading "${text}"`,
  );
}

async function serverLine(driver: WebDriver): Promise<string> {
  return driver.executeScript<string>(
    `return ([...document.querySelectorAll("button")].find((b) => b.innerText.startsWith("Logging in on:"))?.innerText ?? "").trim()`,
  );
}

async function picture(driver: WebDriver, name: string): Promise<void> {
  mkdirSync(ARTIFACTS, { recursive: true });
  writeFileSync(join(ARTIFACTS, `${name}.png`), await screenshot(driver), "base64");
}

async function loggedIn(): Promise<WebDriver> {
  const driver = await r.logIn(EMAIL, PASSWORD);
  await element(driver, `[data-item-id="${FORUM}"]`);
  return driver;
}

describe("the keyboard in dialogs and the server address", () => {
  it("saves the server dialog with Enter, shows the whole address and says why a plain-http server is not reached as https", async () => {
    const driver = await r.open();
    await waitForHeading(driver, "Log in to Quillock");
    const address = r.server.url.replace(/\/+$/, "");
    expect(await serverLine(driver)).toBe(`Logging in on: ${address}`);

    const hostAndPort = address.replace(/^http:\/\//, "");
    await driver.executeScript(`[...document.querySelectorAll("button")].find((b) => b.innerText.startsWith("Logging in on:")).focus()`);
    await keys(driver, Key.ENTER);
    await waitForDialog(driver, "Self-hosted server");
    expect(await focused(driver)).toEqual({ name: "Server URL", inDialog: true });
    const typed = await field(driver, "Server URL");
    await typed.clear();
    await typed.sendKeys(hostAndPort, Key.ENTER);
    await waitForNoDialog(driver);
    expect(await serverLine(driver)).toBe(`Logging in on: https://${hostAndPort}`);
    expect((await focused(driver)).name).toContain("Logging in on:");

    await enterCredentials(driver, EMAIL, PASSWORD);
    await waitForText(
      driver,
      `The server at https://${hostAndPort} does not answer in HTTPS. If it is a plain HTTP server, write http:// before its address.`,
    );
    expect(await pageText(driver)).toContain("error sending request for url");
    await picture(driver, "login-plain-http-failure");

    await press(driver, "Use a different account");
    await waitForHeading(driver, "Log in to Quillock");
    await driver.executeScript(`[...document.querySelectorAll("button")].find((b) => b.innerText.startsWith("Logging in on:")).click()`);
    await waitForDialog(driver, "Self-hosted server");
    const retyped = await field(driver, "Server URL");
    await retyped.clear();
    await retyped.sendKeys(address, Key.ENTER);
    await waitForNoDialog(driver);
    expect(await serverLine(driver)).toBe(`Logging in on: ${address}`);
    await logInThroughScreens(driver, EMAIL, PASSWORD);
    await driver.quit();
  });

  it("keeps Tab inside the generator dialog, closes it with Escape and gives the focus back to its button", async () => {
    const driver = await loggedIn();
    await driver.executeScript(`location.hash = "#/vault/new?type=1"`);
    const generate = await element(driver, 'button[aria-label="Generate password"]');
    await generate.click();
    await waitForDialog(driver, "Generate password");
    expect((await focused(driver)).name).toBe("Use this password");

    for (const step of [Key.TAB, Key.chord(Key.SHIFT, Key.TAB)]) {
      for (let i = 0; i < 25; i++) {
        await keys(driver, step);
        expect((await focused(driver)).inDialog).toBe(true);
      }
    }
    await keys(driver, Key.ESCAPE);
    await waitForNoDialog(driver);
    expect((await focused(driver)).name).toBe("Generate password");

    // Enter on the opener opens the dialog; Enter in it takes the drawn password.
    await keys(driver, Key.ENTER);
    await waitForDialog(driver, "Generate password");
    await keys(driver, Key.ENTER);
    await waitForNoDialog(driver);
    expect(((await (await field(driver, "Password")).getAttribute("value")) ?? "").length).toBeGreaterThan(0);
    expect((await focused(driver)).name).toBe("Generate password");
    await driver.quit();
  });
});

describe("the keyboard through the common steps", () => {
  it("refuses an ftp server address, warns of plain http elsewhere, and leaves the focus where the next key belongs", async () => {
    const driver = await r.open();
    await waitForHeading(driver, "Log in to Quillock");
    const address = r.server.url.replace(/\/+$/, "");
    expect(await focused(driver)).toEqual({ name: "Email address", inDialog: false });
    for (let i = 0; i < 6 && !(await focused(driver)).name.startsWith("Logging in on:"); i++) await keys(driver, Key.TAB);
    await keys(driver, Key.ENTER);
    await waitForDialog(driver, "Self-hosted server");
    expect(await focused(driver)).toEqual({ name: "Server URL", inDialog: true });
    await withModifier(driver, Key.CONTROL, "a");
    await keys(driver, "ftp://x.example", Key.ENTER);
    await waitForText(driver, "Only http:// and https:// addresses can be used.");
    expect(await focused(driver)).toEqual({ name: "Server URL", inDialog: true });
    await picture(driver, "server-address-refused");
    // A plain-http server elsewhere is taken, with a warning before any login; nothing is sent to it.
    await withModifier(driver, Key.CONTROL, "a");
    await keys(driver, "http://vault.example.test", Key.ENTER);
    await waitForNoDialog(driver);
    await waitForText(driver, "This address uses plain http: your login would travel unencrypted.");
    await picture(driver, "server-address-plain-http-warning");
    expect((await focused(driver)).name).toContain("Logging in on:");
    await keys(driver, Key.ENTER);
    await waitForDialog(driver, "Self-hosted server");
    await withModifier(driver, Key.CONTROL, "a");
    await keys(driver, address, Key.ENTER);
    await waitForNoDialog(driver);
    expect(await serverLine(driver)).toBe(`Logging in on: ${address}`);
    expect(await pageText(driver)).not.toContain("plain http");

    // Log-in: the vault opens with the keyboard in its search field.
    for (let i = 0; i < 6 && (await focused(driver)).name !== "Email address"; i++) await withModifier(driver, Key.SHIFT, Key.TAB);
    await keys(driver, EMAIL, Key.ENTER);
    await waitForHeading(driver, "Enter your master password");
    await driver.wait(async () => (await focused(driver)).name === "Master password", WAIT_MS, "waiting for the password field");
    await keys(driver, PASSWORD, Key.ENTER);
    await waitForShell(driver);
    await driver.wait(
      async () => (await focused(driver)).name === "Search vault",
      WAIT_MS,
      "waiting for the search field to take the focus",
    );

    // The edit form starts in its name; a new website and a new field take the keys at once; Enter saves.
    await driver.executeScript(`location.hash = ${JSON.stringify(`#/vault/${ID.bank}/edit`)}`);
    await waitForAnyHeading(driver, "Edit login");
    await driver.wait(async () => (await focused(driver)).name === "Item name (required)", WAIT_MS, "waiting for the name field");
    await driver.executeScript(`[...document.querySelectorAll("button")].find((b) => b.innerText.trim() === "Add website").focus()`);
    await keys(driver, Key.ENTER, "https://bank.example");
    expect(await focused(driver)).toEqual({ name: "Website (URI)", inDialog: false });
    await driver.executeScript(`[...document.querySelectorAll("button")].find((b) => b.innerText.trim() === "Add field").focus()`);
    await keys(driver, Key.ENTER, "Branch");
    expect(await focused(driver)).toEqual({ name: "Field label", inDialog: false });
    await keys(driver, Key.ENTER);
    await waitForText(driver, "Item saved");
    await driver.wait(async () => (await routePath(driver)) === `/vault/${ID.bank}`, WAIT_MS, "waiting for the saved item's view");
    await driver.wait(async () => (await focused(driver)).name === "Edit", WAIT_MS, "waiting for the view's Edit to take the focus");
    expect(await pageText(driver)).toContain("https://bank.example");
    await picture(driver, "saved-item-focus");

    // Unlock: a wrong password is selected, so the right one replaces it; the vault takes the keys again.
    await withModifier(driver, Key.CONTROL, "l");
    await waitForHeading(driver, "Your vault is locked");
    expect(await focused(driver)).toEqual({ name: "Master password", inDialog: false });
    await keys(driver, "not the password", Key.ENTER);
    await waitForText(driver, "Invalid master password");
    const selection = await driver.executeScript<[number, number, number]>(
      `const f = document.activeElement; return [f.selectionStart, f.selectionEnd, f.value.length]`,
    );
    expect(selection).toEqual([0, "not the password".length, "not the password".length]);
    await picture(driver, "unlock-wrong-password-selected");
    await keys(driver, PASSWORD, Key.ENTER);
    await waitForShell(driver);
    await driver.wait(async () => (await focused(driver)).name === "Search vault", WAIT_MS, "waiting for the search field after unlock");
    await driver.quit();
  });
});

describe("unsaved changes", () => {
  it("asks before the sidebar leaves a changed form: Stay keeps the typing, Discard leaves", async () => {
    const driver = await loggedIn();
    await driver.executeScript(`location.hash = ${JSON.stringify(`#/vault/${ID.bank}/edit`)}`);
    const notes = await element(driver, "textarea");
    await notes.sendKeys("typed but not saved");
    const sendTab = await element(driver, 'nav[aria-label="Main"] a[href="#/send"]');

    await sendTab.click();
    await waitForDialog(driver, "Unsaved changes");
    await picture(driver, "unsaved-changes");
    await press(driver, "Stay");
    await waitForNoDialog(driver);
    expect(await routePath(driver)).toBe(`/vault/${ID.bank}/edit`);
    expect(await (await element(driver, "textarea")).getAttribute("value")).toBe("typed but not saved");

    await sendTab.click();
    await waitForDialog(driver, "Unsaved changes");
    await press(driver, "Discard");
    await waitForHeading(driver, "Send");
    expect(await routePath(driver)).toBe("/send");

    // An unchanged form goes without a question.
    await driver.executeScript(`location.hash = ${JSON.stringify(`#/vault/${ID.bank}/edit`)}`);
    await element(driver, "textarea");
    await waitForAnyHeading(driver, "Edit login");
    expect(await (await element(driver, "textarea")).getAttribute("value")).toBe("");
    await sendTab.click();
    await waitForHeading(driver, "Send");
    expect(await dialogCount(driver)).toBe(0);

    // A Send's form asks the same.
    await driver.executeScript(`location.hash = "#/send/new?type=0"`);
    await waitForHeading(driver, "New text Send");
    await (await field(driver, "Name (required)")).sendKeys("half a Send");
    await (await element(driver, 'nav[aria-label="Main"] a[href="#/vault"]')).click();
    await waitForDialog(driver, "Unsaved changes");
    await press(driver, "Discard");
    await driver.wait(async () => (await routePath(driver)) === "/vault", WAIT_MS, "waiting for the vault");
    await driver.quit();
  });
});

describe("a lock asked for on a changed form", () => {
  it("asks on Ctrl+L: Stay keeps the typing, Discard and lock drops it, Save and lock stores it", async () => {
    const driver = await loggedIn();
    // The item's pane has its own title beside the list's.
    const waitForPane = (title: string) =>
      driver.wait(
        async () =>
          driver.executeScript<boolean>(
            `return [...document.querySelectorAll("h1")].some((h) => h.innerText === ${JSON.stringify(title)})`,
          ),
        WAIT_MS,
        `waiting for "${title}"`,
      );
    const openForm = async () => {
      await driver.executeScript(`location.hash = ${JSON.stringify(`#/vault/${ID.bank}/edit`)}`);
      await waitForPane("Edit login");
      return element(driver, "textarea");
    };
    const unlock = async () => {
      await waitForHeading(driver, "Your vault is locked");
      await (await field(driver, "Master password")).sendKeys(PASSWORD, Key.ENTER);
      await waitForShell(driver);
    };
    const lockKeys = () => driver.actions().keyDown(Key.CONTROL).sendKeys("l").keyUp(Key.CONTROL).perform();

    await (await openForm()).sendKeys("typed before the lock");
    await lockKeys();
    await waitForDialog(driver, "Unsaved changes");
    expect(await pageText(driver)).toContain("Save them before locking?");
    // The picture shows the dialog drawn, not fading in.
    await driver.wait(
      async () =>
        driver.executeScript<boolean>(`return document.querySelector('[role="dialog"]').getAnimations({ subtree: true }).length === 0`),
      WAIT_MS,
    );
    await picture(driver, "lock-unsaved-changes");
    await press(driver, "Stay");
    await waitForNoDialog(driver);
    expect(await (await element(driver, "textarea")).getAttribute("value")).toBe("typed before the lock");

    await lockKeys();
    await waitForDialog(driver, "Unsaved changes");
    await press(driver, "Discard and lock");
    await unlock();
    expect(await (await openForm()).getAttribute("value")).toBe("");

    await (await element(driver, "textarea")).sendKeys("kept through the lock");
    await lockKeys();
    await waitForDialog(driver, "Unsaved changes");
    await press(driver, "Save and lock");
    await unlock();
    // The unlock shows the saved item, as the form's own Save would have.
    await waitForPane("View login");
    await waitForText(driver, "kept through the lock");
    expect(await pageText(driver)).not.toContain("Unsaved changes were discarded");
    await driver.quit();
  });
});

describe("menus and the vault list by the keyboard", () => {
  /** The item the focused element belongs to, and whether it is the row's own cell. */
  const focusedRow = (driver: WebDriver) =>
    driver.executeScript<string | null>(
      `const el = document.activeElement; return el?.hasAttribute("data-stop-key") ? el.closest("[data-item-id]")?.dataset.itemId ?? null : null`,
    );
  // A picture is taken once the menu or dialog has faded in; spinners and code countdowns run on and are not waited for.
  const settled = (driver: WebDriver) =>
    driver.wait(
      async () =>
        driver.executeScript<boolean>(
          `return document.getAnimations().every((a) => {
             const timing = a.effect?.getTiming();
             return a.playState !== "running" || timing?.iterations === Infinity || Number(timing?.duration) >= 1000;
           })`,
        ),
      WAIT_MS,
      "waiting for the animations to end",
    );
  const listedRows = (driver: WebDriver) =>
    driver.executeScript<string[]>(
      `return [...document.querySelectorAll("[data-listed] [data-item-id]")].map((row) => row.dataset.itemId)`,
    );

  it("refuses a weak master password on Enter, opens the New menu's second entry, the third row, and searches beside a changed form", async () => {
    const driver = await r.open();
    await waitForHeading(driver, "Log in to Quillock");
    await press(driver, "Create account");
    await waitForHeading(driver, "Create account");
    await (await field(driver, "Email address")).sendKeys("weak@example.test");
    await (await field(driver, "Master password")).sendKeys("aaaaaaaaaaaa");
    await (await field(driver, "Confirm master password")).sendKeys("aaaaaaaaaaaa", Key.ENTER);
    await waitForDialog(driver, "Weak master password");
    expect(await focused(driver)).toEqual({ name: "Cancel", inDialog: true });
    expect(await driver.executeScript(`return getComputedStyle(document.activeElement).outlineStyle`)).toBe("solid");
    await settled(driver);
    await picture(driver, "keyboard-weak-password-question");
    await keys(driver, Key.ENTER);
    await waitForNoDialog(driver);
    expect(await routePath(driver)).toBe("/register");
    expect(r.server.control.requests().some((request) => request.path === "/identity/accounts/register")).toBe(false);

    await press(driver, "Log in");
    await logInThroughScreens(driver, EMAIL, PASSWORD);
    await element(driver, `[data-item-id="${FORUM}"]`);

    // "New", then Down and Enter: the second entry's form.
    await driver.executeScript(`document.querySelector('button[aria-label="New item"]').focus()`);
    await keys(driver, Key.ENTER);
    await driver.wait(async () => (await focused(driver)).name === "Login", WAIT_MS, "waiting for the menu's first entry");
    await settled(driver);
    await picture(driver, "keyboard-new-menu-open");
    await keys(driver, Key.ARROW_DOWN);
    expect((await focused(driver)).name).toBe("Card");
    await keys(driver, Key.ENTER);
    await driver.wait(async () => (await driver.executeScript<string>("return location.hash")) === "#/vault/new?type=3", WAIT_MS);
    await waitForText(driver, "New card");
    await go(driver, "/vault");
    await driver.wait(async () => (await routePath(driver)) === "/vault", WAIT_MS);

    // From the search field into the list: Down, Down, Down, Up, Down stands on the third row, Enter opens it.
    const rows = await listedRows(driver);
    await (await element(driver, 'input[placeholder="Search vault"]')).click();
    await keys(driver, Key.ARROW_DOWN, Key.ARROW_DOWN, Key.ARROW_DOWN, Key.ARROW_UP, Key.ARROW_DOWN);
    expect(await focusedRow(driver)).toBe(rows[2]);
    // The row the keys moved to shows where the keyboard stands.
    expect(await driver.executeScript(`return getComputedStyle(document.activeElement.closest("[role=row]")).outlineStyle`)).toBe("solid");
    await settled(driver);
    await picture(driver, "keyboard-list-third-row");
    await keys(driver, Key.ENTER);
    await driver.wait(async () => (await routePath(driver)) === `/vault/${rows[2]}`, WAIT_MS, "waiting for the third row's item");

    // Typing a search beside a changed form asks nothing, and the list follows the box.
    await go(driver, `/vault/${ID.bank}/edit`);
    const notes = await element(driver, "textarea");
    await notes.sendKeys("typed but not saved");
    const search = await element(driver, 'input[placeholder="Search vault"]');
    await search.click();
    await keys(driver, "Forum");
    await driver.wait(async () => (await listedRows(driver)).join() === [FORUM, FORUM_CLONE].join(), WAIT_MS, "waiting for the search");
    expect(await dialogCount(driver)).toBe(0);
    expect(await search.getAttribute("value")).toBe("Forum");
    expect(await routePath(driver)).toBe(`/vault/${ID.bank}/edit`);
    expect(await (await element(driver, "textarea")).getAttribute("value")).toBe("typed but not saved");
    await settled(driver);
    await picture(driver, "keyboard-search-beside-changed-form");
    await driver.quit();
  });
});

describe("the focus after a row is deleted from its menu", () => {
  const focusedRow = (driver: WebDriver) =>
    driver.executeScript<string | null>(
      `const el = document.activeElement; return el?.hasAttribute("data-stop-key") ? el.closest("[data-item-id]")?.dataset.itemId ?? null : null`,
    );
  const listedRows = (driver: WebDriver) =>
    driver.executeScript<string[]>(
      `return [...document.querySelectorAll("[data-listed] [data-item-id]")].map((row) => row.dataset.itemId)`,
    );

  /** From the focused row's cell: its options button, the menu's last entry, the question's answer. */
  async function deleteFocusedRow(driver: WebDriver): Promise<void> {
    for (let i = 0; i < 4 && (await focused(driver)).name !== "Item options"; i++) await keys(driver, Key.ARROW_RIGHT);
    expect((await focused(driver)).name).toBe("Item options");
    await keys(driver, Key.ENTER);
    await driver.wait(async () => (await focused(driver)).name !== "Item options", WAIT_MS, "waiting for the menu");
    await keys(driver, Key.END);
    expect((await focused(driver)).name).toBe("Delete");
    await keys(driver, Key.ENTER);
    await waitForDialog(driver, "Delete item");
    await confirm(driver, "Delete");
  }

  it("stays in the list: on the next row, and on the one before when the last went", async () => {
    const driver = await loggedIn();
    const rows = await listedRows(driver);
    await (await element(driver, 'input[placeholder="Search vault"]')).click();
    await keys(driver, Key.ARROW_DOWN, Key.ARROW_DOWN);
    expect(await focusedRow(driver)).toBe(rows[1]);
    await deleteFocusedRow(driver);
    await driver.wait(async () => !(await listedRows(driver)).includes(rows[1]), WAIT_MS, "waiting for the row to go");
    await driver.wait(async () => (await focusedRow(driver)) === rows[2], WAIT_MS, "waiting for the next row to take the focus");

    await keys(driver, Key.END);
    expect(await focusedRow(driver)).toBe(rows.at(-1));
    await deleteFocusedRow(driver);
    await driver.wait(async () => !(await listedRows(driver)).includes(rows.at(-1)!), WAIT_MS, "waiting for the last row to go");
    await driver.wait(async () => (await focusedRow(driver)) === rows.at(-2), WAIT_MS, "waiting for the row before to take the focus");
    // The next key is the list's: Up walks on from there.
    await keys(driver, Key.ARROW_UP);
    expect(await focusedRow(driver)).toBe(rows.at(-3));
    await driver.quit();
  });
});

describe("the side rail's focus ring", () => {
  /** Relative luminance of an "rgb(…)" or "#rrggbb" colour, and the contrast ratio of two. */
  const luminance = (colour: string) => {
    const hex = colour.match(/^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i);
    const parts = hex
      ? hex.slice(1).map((part) => parseInt(part, 16))
      : colour
          .match(/[\d.]+/g)!
          .slice(0, 3)
          .map(Number);
    const [r, g, b] = parts.map((value) => {
      const c = value / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a: string, b: string) => {
    const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
  };

  it.each(["light", "dark"])("in the %s theme stands out from the rail and is stronger than the current section's mark", async (theme) => {
    const driver = await r.logIn(EMAIL, PASSWORD, { theme });
    await waitForShell(driver);
    const looks = await driver.executeScript<
      { name: string; visible: boolean; style: string; width: number; offset: number; colour: string; mark: number }[]
    >(`
      return (async () => {
        const rail = document.querySelector('nav[aria-label="Main"]');
        const entries = [...rail.querySelectorAll("a"), rail.querySelector('button[aria-label="Account"]')];
        const looks = [];
        for (const entry of entries) {
          entry.focus({ focusVisible: true });
          // Read once drawn: a colour may be on its way.
          await Promise.all(entry.getAnimations().map((animation) => animation.finished));
          const look = getComputedStyle(entry);
          looks.push({
            name: entry.getAttribute("aria-label") || entry.innerText.trim(),
            visible: entry.matches(":focus-visible"),
            style: look.outlineStyle,
            width: parseFloat(look.outlineWidth),
            offset: parseFloat(look.outlineOffset),
            colour: look.outlineColor,
            // The current section's mark: a ring drawn as a shadow, this many pixels wide.
            mark: entry.getAttribute("aria-current") ? Math.max(0, ...(look.boxShadow.match(/[0-9.]+(?=px)/g) ?? []).map(Number)) : 0,
          });
        }
        return looks;
      })();`);
    const rail = await driver.executeScript<string[]>(
      `const root = getComputedStyle(document.documentElement); return ["--brand", "--brand-2"].map((name) => root.getPropertyValue(name).trim())`,
    );
    expect(looks.map((look) => look.name)).toEqual(["Vault", "Send", "Generator", "Settings", "Account"]);
    for (const look of looks) {
      expect(look, look.name).toMatchObject({ visible: true, style: "solid" });
      // At least as large as a 2 px line around the entry, outside it, so only the rail lies next to it.
      expect(look.width, look.name).toBeGreaterThanOrEqual(2);
      expect(look.offset, look.name).toBeGreaterThanOrEqual(0);
      expect(look.width, look.name).toBeGreaterThan(look.mark);
      for (const colour of rail) expect(contrast(look.colour, colour), `${look.name} on ${colour}`).toBeGreaterThanOrEqual(3);
    }
    expect(looks.some((look) => look.mark > 0)).toBe(true);
    await picture(driver, `rail-focus-${theme}`);
    await driver.quit();
  });
});

describe("layout", () => {
  it("shows both forum logins' names whole in the list and splits no fingerprint word across lines", async () => {
    const driver = await loggedIn();
    await waitForShell(driver);
    // Both rows show their codes once computed, and the names are not cut.
    for (const id of [FORUM, FORUM_CLONE]) await element(driver, `[data-item-id="${id}"] button[aria-label="Copy verification code"]`);
    const rows = await driver.executeScript<{ name: string; cut: boolean; code: boolean; width: number }[]>(`
      return [${JSON.stringify(FORUM)}, ${JSON.stringify(FORUM_CLONE)}].map((id) => {
        const row = document.querySelector('[data-item-id="' + id + '"]');
        const name = row.querySelector("span[title]");
        return {
          name: name.innerText,
          cut: name.scrollWidth > name.clientWidth,
          code: !!row.querySelector('button[aria-label="Copy verification code"]'),
          width: Math.round(row.getBoundingClientRect().width),
        };
      });`);
    await picture(driver, "vault-list-forum-rows");
    expect(rows.map(({ name, cut, code }) => ({ name, cut, code }))).toEqual([
      { name: "Example Forum", cut: false, code: true },
      { name: "Example Forum - Clone", cut: false, code: true },
    ]);

    await driver.executeScript(`location.hash = "#/settings"`);
    await waitForHeading(driver, "Settings");
    await press(driver, "Account fingerprint phrase");
    await waitForDialog(driver, "Fingerprint phrase");
    const phrase = await element(driver, '[data-testid="fingerprint-phrase"]');
    await driver.wait(async () => (await phrase.getText()).includes("-"), WAIT_MS, "waiting for the phrase");
    for (const width of [360, 1180]) {
      await driver.manage().window().setRect({ width, height: 820 });
      await driver.wait(
        async () => (await driver.executeScript<number>("return window.innerWidth")) === width,
        10_000,
        `resizing to ${width}`,
      );
      await driver.executeScript("return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))");
      // A word split across two lines has two boxes.
      const split = await driver.executeScript<string[]>(`
        const box = document.querySelector('[data-testid="fingerprint-phrase"]');
        const split = [];
        for (const node of box.childNodes) {
          if (node.nodeType !== Node.TEXT_NODE || node.textContent === "-") continue;
          const range = document.createRange();
          range.selectNodeContents(node);
          if (range.getClientRects().length > 1) split.push(node.textContent);
        }
        return split;`);
      expect(split).toEqual([]);
      await picture(driver, `fingerprint-phrase-${width}`);
    }
    await driver.quit();
  });
});
