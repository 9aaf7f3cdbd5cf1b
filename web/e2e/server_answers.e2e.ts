// What the program does with server answers it cannot use, and with more than
// one server, in the real window against in-memory test servers.
import { Key, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import {
  confirm,
  field,
  openRow,
  pageText,
  press,
  windowTest,
  startTestServer,
  type TestServer,
  WAIT_MS,
  waitForHeading,
  waitForReady,
  waitForShell,
  waitForText,
} from "./windowTest";
import { EMAIL, ID, PASSWORD, vaultFixture } from "./vaultFixture";

const LOCKED = "Your vault is locked";
const ITEMS = ["GitHub", "Bank", "Visa card", "Passport", "Wi-Fi"];

const r = windowTest({ seed: () => vaultFixture(), seedEach: true });
let other: TestServer;

beforeAll(async () => {
  other = await startTestServer();
});

afterAll(async () => {
  await other?.close();
});

beforeEach(() => {
  other.control.reset();
});

async function waitForItems(page: WebDriver): Promise<void> {
  await page.wait(
    async () => {
      const text = await pageText(page);
      return ITEMS.every((name) => text.includes(name));
    },
    WAIT_MS,
    "waiting for every item to be listed",
  );
}

describe("a server answer that is not the vault", () => {
  it("a sync answered by a web page shows the message, keeps every item, and the vault unlocks after a restart", async () => {
    const first = await r.logIn(EMAIL, PASSWORD);
    await waitForItems(first);

    (r.server.control as unknown as { setSyncAnswer(answer: "vault" | "html"): void }).setSyncAnswer("html");
    await press(first, "Sync");
    await waitForText(first, "The server's answer could not be read");
    await waitForItems(first);
    await first.quit();

    const page = await r.harness.launch();
    await waitForReady(page);
    await waitForHeading(page, LOCKED);
    await (await field(page, "Master password")).sendKeys(PASSWORD, Key.ENTER);
    await waitForShell(page);
    await waitForItems(page);
    await page.quit();
  });
});

describe("a sync whose connection breaks", () => {
  /** The lines of the text a person sees in the first element of `css` holding `text`; none when there is none. */
  const shownLines = (page: WebDriver, css: string, text: string) =>
    page.executeScript<string[]>(
      `const el = [...document.querySelectorAll(${JSON.stringify(css)})].find((e) => e.innerText.includes(${JSON.stringify(text)}));
       return el ? el.innerText.split("\\n").map((line) => line.trim()).filter(Boolean) : [];`,
    );

  it("is said once, with the host's text on a line of its own: by the list's notice there, by a toast elsewhere", async () => {
    const page = await r.openVault();
    r.server.control.addFault({ method: "GET", path: "/api/sync", answer: "reset", count: 9 });
    await press(page, "Sync");
    await waitForText(page, "Could not sync: ");
    const notice = await shownLines(page, '[role="status"]', "Could not sync: ");
    expect(notice[0]).toMatch(/^Could not sync: \S/);
    expect(notice[1]).toMatch(/^error sending request for url \(/);
    expect(notice[0]).not.toContain("error sending request");
    // The notice says it: no toast repeats it.
    expect(await shownLines(page, '[role="alert"]', "error sending request")).toEqual([]);

    await page.executeScript(`location.hash = "#/settings"`);
    await waitForHeading(page, "Settings");
    await press(page, "Account");
    await press(page, "Sync now");
    await page.wait(
      async () => (await shownLines(page, '[role="alert"]', "error sending request")).length > 0,
      WAIT_MS,
      "waiting for the toast",
    );
    const toast = await shownLines(page, '[role="alert"]', "error sending request");
    expect(toast).toHaveLength(2);
    expect(toast[0]).toBe(notice[0].replace("Could not sync: ", ""));
    expect(toast[1]).toMatch(/^error sending request for url \(/);
    await page.quit();
  });
});

describe("a write answered by a web page", () => {
  const IN_TRASH = "This item is in the trash. Restore it to make changes.";
  const UNREADABLE = "The server's answer could not be read";

  async function rowIds(page: WebDriver): Promise<string[]> {
    return page.executeScript<string[]>(
      `return [...document.querySelectorAll("[data-item-id]")].map((e) => e.getAttribute("data-item-id"))`,
    );
  }

  /** Moves the open item to the trash and waits for the failure; nothing may say it was done. */
  async function trashFails(page: WebDriver): Promise<void> {
    await page.wait(async () => !(await pageText(page)).includes(UNREADABLE), WAIT_MS, "waiting for the last failure to go");
    await press(page, "Delete");
    await confirm(page, "Delete");
    await waitForText(page, UNREADABLE);
    expect(await pageText(page)).not.toContain("Item sent to trash");
  }

  async function syncAndList(page: WebDriver): Promise<string[]> {
    await press(page, "Sync");
    await waitForText(page, "Vault synced");
    return rowIds(page);
  }

  it("a move to the trash is not shown as done, and after a sync the window shows what the server holds", async () => {
    const page = await r.openVault();
    await openRow(page, ID.bank);

    // A portal's page in front of the server: nothing was trashed.
    r.server.control.addFault({ method: "PUT", path: "/api/ciphers/*/delete", answer: "html" });
    await trashFails(page);
    expect(await pageText(page)).not.toContain(IN_TRASH);
    expect(await syncAndList(page)).toContain(ID.bank);
    expect(await pageText(page)).not.toContain(IN_TRASH);

    // The server trashed it and the answer was lost on the way back: the sync shows it trashed.
    r.server.control.addFault({ method: "PUT", path: "/api/ciphers/*/delete", answer: "html", applied: true });
    await trashFails(page);
    expect(await syncAndList(page)).not.toContain(ID.bank);
    await waitForText(page, IN_TRASH);
    await page.quit();
  });
});

describe("two servers", () => {
  it("an account's requests and tokens never reach the server a cancelled add-account picked", async () => {
    await r.account("two@example.test", PASSWORD);
    const page = await r.logIn("two@example.test", PASSWORD);
    await press(page, "Account");
    await press(page, "Add account");
    await waitForHeading(page, "Add account");
    // What choosing the other server in the address picker stores.
    await page.executeScript(`localStorage.setItem("qk.serverUrl", ${JSON.stringify(other.url)})`);
    await press(page, "Cancel");
    await waitForHeading(page, LOCKED);
    await (await field(page, "Master password")).sendKeys(PASSWORD, Key.ENTER);
    await waitForShell(page);
    await press(page, "Sync");
    await waitForText(page, "Vault synced");

    expect(other.control.requests()).toEqual([]);
    expect(r.server.control.requests().filter((request) => request.path.startsWith("/api/sync")).length).toBeGreaterThanOrEqual(2);
    await page.quit();
  });
});
