// What the program does with server answers it cannot use, and with more than
// one server, in the real window against in-memory test servers.
import { Key, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import {
  field,
  pageText,
  press,
  road,
  startTestServer,
  type TestServer,
  WAIT_MS,
  waitForHeading,
  waitForReady,
  waitForShell,
  waitForText,
} from "./road";
import { EMAIL, PASSWORD, vaultFixture } from "./vaultFixture";

const LOCKED = "Your vault is locked";
const ITEMS = ["GitHub", "Bank", "Visa card", "Passport", "Wi-Fi"];

const r = road({ seed: () => vaultFixture(), seedEach: true });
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
