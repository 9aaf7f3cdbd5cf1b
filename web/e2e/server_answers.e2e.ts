// What the program does with server answers it cannot use, and with more than
// one server, in the real window against in-memory test servers.
import { Key, type WebDriver } from "selenium-webdriver";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { type Harness, type SecretService, startHarness, startSecretService } from "./harness";
import {
  field,
  logInThroughScreens,
  openApp,
  pageText,
  press,
  QUICK_PBKDF2,
  registerFromNode,
  startTestServer,
  type TestServer,
  WAIT_MS,
  waitForHeading,
  waitForReady,
  waitForShell,
  waitForText,
} from "./appServer";
import { EMAIL, PASSWORD, vaultFixture } from "./vaultFixture";

const LOCKED = "Your vault is locked";
const ITEMS = ["GitHub", "Bank", "Visa card", "Passport", "Wi-Fi"];

let harness: Harness;
let secrets: SecretService;
let server: TestServer;
let other: TestServer;
let fixture: unknown;
let driver: WebDriver | undefined;

beforeAll(async () => {
  server = await startTestServer();
  other = await startTestServer();
  fixture = await vaultFixture();
  secrets = await startSecretService();
  harness = await startHarness(secrets.env);
}, 120_000);

afterAll(async () => {
  await driver?.quit().catch(() => {});
  await harness?.stop();
  await secrets?.stop();
  await server?.close();
  await other?.close();
});

beforeEach(async () => {
  server.control.reset();
  other.control.reset();
  await server.control.seed(fixture);
});

afterEach(async (context) => {
  if (context.task.result?.state !== "fail" || !driver) return;
  const shown = await pageText(driver).catch(() => "(the window is gone)");
  console.log(`${context.task.name}: the window showed\n${shown}`);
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
    const first = (driver = await openApp(harness, server.url));
    await logInThroughScreens(first, EMAIL, PASSWORD);
    await waitForItems(first);

    (server.control as unknown as { setSyncAnswer(answer: "vault" | "html"): void }).setSyncAnswer("html");
    await press(first, "Sync");
    await waitForText(first, "The server's answer could not be read");
    await waitForItems(first);
    await first.quit();

    const page = (driver = await harness.launch());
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
    await registerFromNode(server.url, { email: "two@example.test", name: "", password: PASSWORD, hint: "", kdf: QUICK_PBKDF2 });
    const page = (driver = await openApp(harness, server.url));
    await logInThroughScreens(page, "two@example.test", PASSWORD);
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
    expect(server.control.requests().filter((request) => request.path.startsWith("/api/sync")).length).toBeGreaterThanOrEqual(2);
    await page.quit();
  });
});
