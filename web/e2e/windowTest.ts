// Everything the end-to-end tests share: the in-memory server (seeded once or
// before each test), a Secret Service, one or more desktops with the real
// window, the log of what a failed test's window showed, and the page helpers
// that drive the screens as a user would.
//
//   const r = windowTest({ seed: () => vaultFixture(), seedEach: true });
//   it("…", async () => { const driver = await r.openVault(); … });
import { resolve } from "node:path";
import { By, Key, until, type WebDriver, type WebElement } from "selenium-webdriver";
import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";
import { registerAccount, type Registration } from "../account_flows";
import { useServerFromNode } from "../scripts/nodeClient";
import type { ServerFault } from "../app_state/test/harness";
import type { KdfConfig } from "../vault_crypto";
import { desktop } from "./desktop";
import { type Harness, type SecretService, startHarness, startSecretService } from "./harness";
import { EMAIL, ID, PASSWORD, QUICK_PBKDF2 } from "./vaultFixture";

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
  clearFaults(): void;
  setSettings(changes: { mailEnabled?: boolean; showPasswordHint?: boolean; signupsAllowed?: boolean; rateLimit?: boolean }): void;
  setBreachedPasswords(list: { password?: string; sha1?: string; count: number }[]): void;
  holdNextSyncAnswer(): void;
  releaseSyncAnswers(): void;
  readonly heldSyncAnswers: number;
  addFault(fault: ServerFault): void;
  /** A hostile server's named rewrite of its answers (test_server/src/hostileKinds.ts). */
  hostile(kind: string, params?: Record<string, unknown>): void;
  /** A rewrite of the matching answers, written by the road itself. */
  addRewrite(rule: HostileRule): void;
  clearHostile(): void;
}

export interface ServerReply {
  status: number;
  headers: Record<string, string>;
  body: Buffer;
}

export interface HostileRule {
  method: string;
  path: string;
  count?: number;
  rewrite(reply: ServerReply, request: { method: string; url: string; body: Buffer }): ServerReply | Promise<ServerReply>;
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

/** Registers an account from this process with the client's own key flow. */
export async function registerFromNode(serverUrl: string, details: Registration): Promise<void> {
  useServerFromNode(serverUrl);
  await registerAccount(details);
}

export interface WindowTestOptions {
  /** The in-memory server (on unless false). */
  server?: boolean;
  /** A private session bus with an unlocked keyring (on unless false); without one the tokens last one run. */
  keyring?: boolean;
  /** Turns the server's login rate limit off, for roads that log in from one address many times a minute. */
  noRateLimit?: boolean;
  /** The server's accounts, made once and seeded before all tests, or before each with `seedEach`. */
  seed?: () => Promise<unknown>;
  seedEach?: boolean;
  /** How many desktops, each with its own display and window (one unless given). */
  desks?: number;
  /** More of the program's environment. */
  env?: NodeJS.ProcessEnv;
  /** Logs what a failed road's window showed (on unless false); the text is read through the driver, so through the host. */
  showFailedWindow?: boolean;
}

export interface WindowTest {
  server: TestServer;
  secrets: SecretService;
  /** The first desktop. */
  harness: Harness;
  desks: Harness[];
  /** The clipboard and the host's dialogs of the first desktop. */
  x: ReturnType<typeof desktop>;
  /** Starts Quillock on the first desktop with empty storage, the road's server chosen and the given settings. */
  open(settings?: Record<string, unknown>, binary?: string): Promise<WebDriver>;
  /** Opens the app and logs in through the screens. */
  logIn(email: string, password: string, settings?: Record<string, unknown>, binary?: string): Promise<WebDriver>;
  /** Logs in the vault fixture's account and waits for its rows. */
  openVault(settings?: Record<string, unknown>): Promise<WebDriver>;
  /** Registers an account from this process; a road's retry finds the one its first try made, with the same password. */
  account(email: string, password: string, details?: { name?: string; kdf?: KdfConfig }): Promise<string>;
}

/** Registers the road's hooks in the calling file and returns what they start. */
export function windowTest(options: WindowTestOptions = {}): WindowTest {
  const {
    server: withServer = true,
    keyring = true,
    noRateLimit = false,
    seed,
    seedEach = false,
    desks = 1,
    env: programEnv = {},
    showFailedWindow = true,
  } = options;
  let fixture: unknown;

  const prepareServer = async (): Promise<void> => {
    r.server.control.reset();
    if (noRateLimit) r.server.control.setSettings({ rateLimit: false });
    if (fixture !== undefined) await r.server.control.seed(fixture);
  };

  // The server, the secrets and the desktops are there once the hooks below have run, before any test.
  const r = {
    desks: [] as Harness[],
    async open(settings = {}, binary) {
      return openApp(r.harness, r.server.url, settings, binary);
    },
    async logIn(email, password, settings = {}, binary) {
      const driver = await r.open(settings, binary);
      await logInThroughScreens(driver, email, password);
      return driver;
    },
    async openVault(settings = {}) {
      const driver = await r.logIn(EMAIL, PASSWORD, settings);
      await element(driver, `[data-item-id="${ID.github}"]`);
      return driver;
    },
    async account(email, password, { name = "", kdf = QUICK_PBKDF2 } = {}) {
      try {
        await registerFromNode(r.server.url, { email, name, password, hint: "", kdf });
      } catch (error) {
        if (!/already exists/.test(String(error))) throw error;
      }
      return email;
    },
  } satisfies Partial<WindowTest> as WindowTest;

  beforeAll(async () => {
    if (withServer) {
      r.server = await startTestServer();
      fixture = await seed?.();
      await prepareServer();
    }
    const env = { ...programEnv, ...(keyring ? (r.secrets = await startSecretService()).env : {}) };
    for (let i = 0; i < desks; i++) r.desks.push(await startHarness(env));
    r.harness = r.desks[0];
    r.x = desktop(r.harness);
  });

  if (withServer && seedEach) beforeEach(prepareServer);

  // A program that died fails the test that saw it, and no retry hides it.
  const deaths = async () =>
    (await Promise.all(r.desks.map((desk) => desk.takeDeaths()))).flatMap((seen, i) =>
      seen.map((death) => (desks > 1 ? `desktop ${i + 1}: ${death}` : death)),
    );

  // A failed road leaves what each window showed in the log.
  afterEach(async (context) => {
    const died = await deaths();
    if (died.length > 0) throw new Error(died.join("\n"));
    if (context.task.result?.state !== "fail" || !showFailedWindow) return;
    for (const [i, desk] of r.desks.entries()) {
      const driver = desk.session();
      if (!driver) continue;
      const shown = await pageText(driver).catch(() => "(the window is gone)");
      console.log(`${context.task.name}: the window${desks > 1 ? ` of desktop ${i + 1}` : ""} showed\n${shown}`);
    }
  });

  afterAll(async () => {
    const died = await deaths();
    for (const desk of r.desks) await desk.stop();
    await r.secrets?.stop();
    await r.server?.close().catch(() => {}); // a road may have stopped it already
    if (died.length > 0) throw new Error(died.join("\n"));
  });

  return r;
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

/** A driver's failure because the element it held was drawn again, or is gone for the moment. */
function elementGone(error: unknown): boolean {
  const name = (error as Error).name;
  return name === "StaleElementReferenceError" || name === "NoSuchElementError";
}

/**
 * A form's input, text area or select, by its label, once it shows. A form
 * drawn afresh meanwhile (a newer version loaded, say) is looked in again.
 */
export async function field(driver: WebDriver, label: string): Promise<WebElement> {
  const xpath = `//*[self::input or self::textarea or self::select][@id=//label[normalize-space(.)=${JSON.stringify(label)}]/@for]`;
  // The wait ends only on an element, never on null.
  const found = await driver.wait(
    async () => {
      try {
        const input = await driver.findElement(By.xpath(xpath));
        return (await input.isDisplayed()) ? input : null;
      } catch (error) {
        if (elementGone(error)) return null;
        throw error;
      }
    },
    WAIT_MS,
    `waiting for the field "${label}"`,
  );
  return found!;
}

/** Replaces the text of a labelled input or text area. */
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

/**
 * Presses the vault screen's Sync once no sync is under way (a press meanwhile
 * does nothing) and no earlier "Vault synced" still shows, then waits for its word.
 */
export async function syncFromVaultScreen(driver: WebDriver): Promise<void> {
  await driver.wait(
    async () =>
      (await driver.findElements(By.css('button[aria-label="Sync"] [data-busy]'))).length === 0 &&
      !(await pageText(driver)).includes("Vault synced"),
    WAIT_MS,
    "waiting for the sync under way, and its word, to end",
  );
  await press(driver, "Sync");
  await waitForText(driver, "Vault synced");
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

/**
 * Waits until the next page has been started ahead, off screen, as the open
 * vault asks the host to do (the driver lists it as a second window), and
 * has loaded: it then waits for its turn.
 */
export async function waitForNextPage(driver: WebDriver): Promise<void> {
  const shown = await driver.getWindowHandle();
  await driver.wait(async () => (await driver.getAllWindowHandles()).length === 2, WAIT_MS, "waiting for the next page to start");
  const next = (await driver.getAllWindowHandles()).find((handle) => handle !== shown)!;
  await driver.switchTo().window(next);
  try {
    await driver.wait(
      async () => driver.executeScript<boolean>(`return document.readyState === "complete" && location.search.startsWith("?spare=")`),
      WAIT_MS,
      "waiting for the next page to load",
    );
  } finally {
    await driver.switchTo().window(shown);
  }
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

// ---- page helpers ----

export async function element(driver: WebDriver, css: string): Promise<WebElement> {
  return driver.wait(until.elementLocated(By.css(css)), WAIT_MS, `waiting for ${css}`);
}

/** Goes to a route of the page. */
export async function go(driver: WebDriver, route: string): Promise<void> {
  await driver.executeScript(`location.hash = ${JSON.stringify("#" + route)}`);
}

export async function valueOf(driver: WebDriver, label: string): Promise<string> {
  // Found and read in one script: a form drawn again between the two would leave the driver an element that is gone.
  const read = await driver.wait(
    async () =>
      driver.executeScript<{ value: string } | null>(
        `const label = [...document.querySelectorAll("label")].find((l) => l.textContent.replace(/\\s+/g, " ").trim() === arguments[0]);
         const field = label && label.htmlFor ? document.getElementById(label.htmlFor) : null;
         return field && field.getClientRects().length > 0 ? { value: field.value ?? "" } : null;`,
        label,
      ),
    WAIT_MS,
    `waiting for the field "${label}"`,
  );
  return read!.value;
}

/** Picks an option of a labelled select by its text. */
export async function choose(driver: WebDriver, label: string, option: string): Promise<void> {
  const xpath = `//select[@id=//label[normalize-space(.)=${JSON.stringify(label)}]/@for]/option[normalize-space(.)=${JSON.stringify(option)}]`;
  await (await driver.wait(until.elementLocated(By.xpath(xpath)), WAIT_MS, `waiting for "${option}" of "${label}"`)).click();
}

/** The button of the topmost dialog labelled so (a confirmation stands above the dialog that asked for it). */
export async function confirm(driver: WebDriver, label: string): Promise<void> {
  const xpath = `(//*[@role="dialog"])[last()]//button[normalize-space(.)=${JSON.stringify(label)}]`;
  await (await driver.wait(until.elementLocated(By.xpath(xpath)), WAIT_MS, `waiting for the dialog's "${label}"`)).click();
}

/** An entry of the open menu. */
export async function menuEntry(driver: WebDriver, label: string): Promise<void> {
  const xpath = `//*[@role="menu"]//*[@role="menuitem"][normalize-space(.)=${JSON.stringify(label)}]`;
  await (await driver.wait(until.elementLocated(By.xpath(xpath)), WAIT_MS, `waiting for the menu entry "${label}"`)).click();
}

/** The name of a vault list row (its title, which the row shows whole on hover). */
function rowName(id: string): string {
  return `[data-item-id="${id}"] span[title]`;
}

// On the name: the middle of a row may be its code badge, which copies instead.
// The list may be redrawn between finding a row and clicking it; then it is found again.
export async function openRow(driver: WebDriver, id: string): Promise<void> {
  await driver.wait(async () => {
    try {
      await (await element(driver, rowName(id))).click();
      return true;
    } catch (error) {
      if (elementGone(error)) return false;
      throw error;
    }
  }, WAIT_MS);
}

/**
 * The page's file chooser is the web view's own; the next one opened is
 * answered with a file made in the page (`head`, then its text `times` over),
 * through the same input element.
 */
export async function answerNextFilePick(
  driver: WebDriver,
  name: string,
  text: string,
  { type = "text/plain", times = 1, head = "" }: { type?: string; times?: number; head?: string } = {},
): Promise<void> {
  await driver.executeScript(
    `const click = HTMLInputElement.prototype.click;
     HTMLInputElement.prototype.click = function () {
       HTMLInputElement.prototype.click = click;
       const files = new DataTransfer();
       files.items.add(new File([${JSON.stringify(head)} + ${JSON.stringify(text)}.repeat(${times})], ${JSON.stringify(name)}, { type: ${JSON.stringify(type)} }));
       this.files = files.files;
       this.dispatchEvent(new Event("change", { bubbles: true }));
     };`,
  );
}
