// The test server in this process beside the real window: start it, make
// accounts with the client's own crypto, point Quillock at it and log in
// through the screens as a user would.
import { resolve } from "node:path";
import { By, Key, until, type WebDriver, type WebElement } from "selenium-webdriver";
import type { KdfConfig } from "../vault_crypto";
import { registerAccount, type Registration } from "../account_flows";
import { useServerFromNode } from "../scripts/nodeClient";
import type { Harness } from "./harness";

export const WAIT_MS = 20_000;

// The server is its own package, type-checked there; only what the tests use is named here.
const SERVER_MODULE = resolve(import.meta.dirname, "../../test_server/src/server.ts");

export interface TestServerControl {
  reset(): void;
  seed(fixture: unknown): Promise<{ id: string; email: string }[]>;
  setAuthenticatorSecret(email: string, base32: string | null): void;
  setEmailTwoFactor(email: string, enabled: boolean): void;
  totpCode(email: string): string;
  lastEmailCode(email?: string): string | null;
  advanceTime(ms: number): void;
  setTime(at: number | string): void;
  requests(): { method: string; path: string; headers: Record<string, unknown>; body: string }[];
  clearRequests(): void;
  setSettings(changes: { mailEnabled?: boolean; showPasswordHint?: boolean; signupsAllowed?: boolean; rateLimit?: boolean }): void;
  setBreachedPasswords(list: { password?: string; sha1?: string; count: number }[]): void;
  holdNextSyncAnswer(): void;
  releaseSyncAnswers(): void;
  readonly heldSyncAnswers: number;
  addFault(fault: {
    method: string;
    path: string;
    delayMs?: number;
    answer?: "html" | "truncated" | "status" | "reset";
    status?: number;
  }): void;
}

export interface TestServer {
  url: string;
  control: TestServerControl;
  close(): Promise<void>;
}

/** The in-memory vault server on 127.0.0.1 and a free port, or the given one. */
export async function startTestServer(port = 0): Promise<TestServer> {
  const { createVaultServer } = (await import(SERVER_MODULE)) as {
    createVaultServer(options: { port: number; host: string }): Promise<TestServer>;
  };
  return createVaultServer({ port, host: "127.0.0.1" });
}

/** The fewest PBKDF2 iterations the server accepts, so the tests spend their time on the screens. */
export const QUICK_PBKDF2: KdfConfig = { kdf: 0, kdfIterations: 100_000 };

/** Registers an account from this process with the client's own key flow. */
export async function registerFromNode(serverUrl: string, details: Registration): Promise<void> {
  useServerFromNode(serverUrl);
  await registerAccount(details);
}

// ---- the window ----

/** Starts Quillock (or another build of it) with empty storage, this server chosen and the given settings. */
export async function openApp(
  harness: Harness,
  serverUrl: string,
  settings: Record<string, unknown> = {},
  binary?: string,
): Promise<WebDriver> {
  const driver = await harness.launch(binary);
  await driver.executeScript(
    `localStorage.clear();
     localStorage.setItem("qk.serverUrl", ${JSON.stringify(serverUrl)});
     localStorage.setItem("qk.settings", ${JSON.stringify(JSON.stringify(settings))});
     window.__qkOldPage = true;
     location.hash = "#/login"; location.reload();`,
  );
  await waitForReady(driver);
  return driver;
}

/** Waits until the start-up spinner has given way to a screen. */
export async function waitForReady(driver: WebDriver): Promise<void> {
  // A reload may still be on its way: the page that asked for it carries a
  // mark, and a script that meets the unload is simply asked again.
  await driver.wait(
    async () =>
      driver
        .executeScript<boolean>(`return !window.__qkOldPage && document.readyState === "complete" && !!document.querySelector("h1")`)
        .catch(() => false),
    WAIT_MS,
    "waiting for the first screen",
  );
}

/** Reloads the page as a new start of the program would, keeping local storage. */
export async function restartPage(driver: WebDriver): Promise<void> {
  await driver.executeScript("window.__qkOldPage = true; location.reload()");
  await waitForReady(driver);
}

/** A button, link or menu entry by its accessible name or its text. */
export async function control(driver: WebDriver, name: string): Promise<WebElement> {
  const text = JSON.stringify(name);
  const xpath =
    `//button[@aria-label=${text} or normalize-space(.)=${text}] | //a[normalize-space(.)=${text}]` +
    ` | //*[@role="button" or @role="menuitem" or @role="tab"][normalize-space(.)=${text}]`;
  const found = await driver.wait(until.elementLocated(By.xpath(xpath)), WAIT_MS, `waiting for "${name}"`);
  await driver.wait(until.elementIsVisible(found), WAIT_MS);
  return found;
}

export async function press(driver: WebDriver, name: string): Promise<void> {
  await (await control(driver, name)).click();
}

/** The field labelled so (its label element names it). */
export async function field(driver: WebDriver, label: string): Promise<WebElement> {
  const xpath = `//input[@id=//label[normalize-space(.)=${JSON.stringify(label)}]/@for]`;
  const found = await driver.wait(until.elementLocated(By.xpath(xpath)), WAIT_MS, `waiting for the field "${label}"`);
  await driver.wait(until.elementIsVisible(found), WAIT_MS);
  return found;
}

export async function fill(driver: WebDriver, label: string, text: string): Promise<void> {
  const input = await field(driver, label);
  await input.clear();
  await input.sendKeys(text);
}

/**
 * Fills a field, submits with Enter and waits for this submission's own error
 * under a field: one shown before is marked first, so an unchanged text is not
 * taken for the new answer.
 */
export async function submitForError(driver: WebDriver, label: string, text: string, message: string): Promise<void> {
  await driver.executeScript(`document.querySelectorAll('p[role="alert"]').forEach((e) => e.setAttribute("data-seen", ""))`);
  await fill(driver, label, text + Key.ENTER);
  await driver.wait(
    async () =>
      driver.executeScript<boolean>(
        `return !document.querySelector('[aria-busy="true"]') &&
           [...document.querySelectorAll('p[role="alert"]:not([data-seen])')].some((e) => e.innerText.includes(${JSON.stringify(message)}))`,
      ),
    WAIT_MS,
    `waiting for a new "${message}"`,
  );
}

export async function pageText(driver: WebDriver): Promise<string> {
  return driver.executeScript<string>("return document.body.innerText");
}

export async function waitForText(driver: WebDriver, text: string): Promise<void> {
  await driver.wait(async () => (await pageText(driver)).includes(text), WAIT_MS, `waiting for "${text}"`);
}

export async function heading(driver: WebDriver): Promise<string> {
  return driver.executeScript<string>(`return document.querySelector("h1")?.innerText ?? ""`);
}

export async function waitForHeading(driver: WebDriver, text: string): Promise<void> {
  await driver.wait(async () => (await heading(driver)) === text, WAIT_MS, `waiting for the heading "${text}"`);
}

/** The route path after "#", without its query. */
export async function routePath(driver: WebDriver): Promise<string> {
  return driver.executeScript<string>(`return location.hash.slice(1).split("?")[0]`);
}

/** The unlocked shell is up once its navigation shows. */
export async function waitForShell(driver: WebDriver): Promise<void> {
  await driver.wait(
    async () => driver.executeScript<boolean>(`return !!document.querySelector('nav a[href="#/vault"]')`),
    WAIT_MS,
    "waiting for the unlocked shell",
  );
}

/** The e-mail and master-password steps of the login screen, up to where the server answers. */
export async function enterCredentials(driver: WebDriver, email: string, password: string): Promise<void> {
  await waitForHeading(driver, "Log in to Quillock");
  await fill(driver, "Email address", email);
  await press(driver, "Continue");
  await waitForHeading(driver, "Enter your master password");
  await (await field(driver, "Master password")).sendKeys(password, Key.ENTER);
}

/** Logs in through the screens and waits for the unlocked shell. */
export async function logInThroughScreens(driver: WebDriver, email: string, password: string): Promise<void> {
  await enterCredentials(driver, email, password);
  await waitForShell(driver);
}

// ---- settings ----

/** The switch of the settings row labelled so. */
export async function settingsSwitch(driver: WebDriver, label: string): Promise<WebElement> {
  const xpath = `//label[.//span[normalize-space(.)=${JSON.stringify(label)}]]//button[@role="switch"]`;
  return driver.wait(until.elementLocated(By.xpath(xpath)), WAIT_MS, `waiting for the switch "${label}"`);
}

/** Opens the settings screen of the unlocked window. */
export async function openSettings(driver: WebDriver): Promise<void> {
  await driver.executeScript(`location.hash = "#/settings"`);
  await waitForHeading(driver, "Settings");
}

/** Sets a PIN for the active account through the settings screen, as a user would. */
export async function setPinInSettings(driver: WebDriver, pin: string, lockOnRestart: boolean): Promise<void> {
  await openSettings(driver);
  await (await settingsSwitch(driver, "Unlock with PIN")).click();
  await fill(driver, "PIN", pin);
  const box = await driver.findElement(
    By.xpath(`//label[normalize-space(.)="Lock with master password on app restart"]/input[@type="checkbox"]`),
  );
  if ((await box.isSelected()) !== lockOnRestart) await box.click();
  await press(driver, "Save");
  await waitForText(driver, "PIN unlock enabled");
  await driver.wait(async () => (await (await settingsSwitch(driver, "Unlock with PIN")).getAttribute("aria-checked")) === "true", WAIT_MS);
}
