// The set-up every road shares: the in-memory server (seeded once or before
// each test), a Secret Service, one or more desktops with the real window,
// the log of what a failed road's window showed, and the page helpers.
//
//   const r = road({ seed: () => vaultFixture(), seedEach: true });
//   it("…", async () => { const driver = await r.openVault(); … });
import { By, until, type WebDriver, type WebElement } from "selenium-webdriver";
import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";
import type { KdfConfig } from "../vault_crypto";
import {
  logInThroughScreens,
  openApp,
  pageText,
  QUICK_PBKDF2,
  registerFromNode,
  startTestServer,
  type TestServer,
  WAIT_MS,
} from "./appServer";
import { desktop } from "./desktop";
import { type Harness, type SecretService, startHarness, startSecretService } from "./harness";
import { EMAIL, ID, PASSWORD } from "./vaultFixture";

export interface RoadOptions {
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
}

export interface Road {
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
export function road(options: RoadOptions = {}): Road {
  const { server: withServer = true, keyring = true, noRateLimit = false, seed, seedEach = false, desks = 1 } = options;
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
  } satisfies Partial<Road> as Road;

  beforeAll(async () => {
    if (withServer) {
      r.server = await startTestServer();
      fixture = await seed?.();
      await prepareServer();
    }
    const env = keyring ? (r.secrets = await startSecretService()).env : {};
    for (let i = 0; i < desks; i++) r.desks.push(await startHarness(env));
    r.harness = r.desks[0];
    r.x = desktop(r.harness);
  });

  if (withServer && seedEach) beforeEach(prepareServer);

  // A failed road leaves what each window showed in the log.
  afterEach(async (context) => {
    if (context.task.result?.state !== "fail") return;
    for (const [i, desk] of r.desks.entries()) {
      const driver = desk.session();
      if (!driver) continue;
      const shown = await pageText(driver).catch(() => "(the window is gone)");
      console.log(`${context.task.name}: the window${desks > 1 ? ` of desktop ${i + 1}` : ""} showed\n${shown}`);
    }
  });

  afterAll(async () => {
    for (const desk of r.desks) await desk.stop();
    await r.secrets?.stop();
    await r.server?.close().catch(() => {}); // a road may have stopped it already
  });

  return r;
}

// ---- page helpers ----

export async function element(driver: WebDriver, css: string): Promise<WebElement> {
  return driver.wait(until.elementLocated(By.css(css)), WAIT_MS, `waiting for ${css}`);
}

/** Goes to a route of the page. */
export async function go(driver: WebDriver, route: string): Promise<void> {
  await driver.executeScript(`location.hash = ${JSON.stringify("#" + route)}`);
}

/** A form's input, text area or select, by its label. */
export async function labelled(driver: WebDriver, label: string): Promise<WebElement> {
  const xpath = `//*[self::input or self::textarea or self::select][@id=//label[normalize-space(.)=${JSON.stringify(label)}]/@for]`;
  return driver.wait(until.elementLocated(By.xpath(xpath)), WAIT_MS, `waiting for the field "${label}"`);
}

/** Replaces the text of a labelled input or text area. */
export async function typeInto(driver: WebDriver, label: string, text: string): Promise<void> {
  const input = await labelled(driver, label);
  await input.clear();
  await input.sendKeys(text);
}

export async function valueOf(driver: WebDriver, label: string): Promise<string> {
  return (await (await labelled(driver, label)).getAttribute("value")) ?? "";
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

// On the name: the middle of a row may be its code badge, which copies instead.
// The list may be redrawn between finding a row and clicking it; then it is found again.
export async function openRow(driver: WebDriver, id: string): Promise<void> {
  await driver.wait(async () => {
    try {
      await (await element(driver, `[data-item-id="${id}"] .font-semibold`)).click();
      return true;
    } catch (error) {
      if ((error as Error).name === "StaleElementReferenceError") return false;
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
