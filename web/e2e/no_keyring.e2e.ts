// Without a Secret Service the tokens last one run: after a restart the master
// password logs the account in afresh, two-step code included.
import { type WebDriver } from "selenium-webdriver";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { startHarness, type Harness } from "./harness";
import {
  enterCredentials,
  fill,
  openApp,
  pageText,
  press,
  QUICK_PBKDF2,
  registerFromNode,
  restartPage,
  startTestServer,
  type TestServer,
  waitForHeading,
  waitForShell,
  waitForText,
  WAIT_MS,
} from "./appServer";

const PASSWORD = "Lamplight-Orchard-47";

let harness: Harness;
let server: TestServer;
let driver: WebDriver | undefined;

beforeAll(async () => {
  server = await startTestServer();
  server.control.setSettings({ rateLimit: false });
  // No session bus, so no keyring: secrets are kept for the run only.
  harness = await startHarness();
});

afterAll(async () => {
  await driver?.quit().catch(() => {});
  await harness?.stop();
  await server?.close();
});

afterEach(async (context) => {
  if (context.task.result?.state !== "fail" || !driver) return;
  const shown = await pageText(driver).catch(() => "(the window is gone)");
  console.log(`${context.task.name}: the window showed\n${shown}`);
});

async function enterMailedCode(page: WebDriver, email: string, before: string | null): Promise<void> {
  await waitForHeading(page, "Email");
  await waitForText(page, "Verification email sent");
  await page.wait(async () => server.control.lastEmailCode(email) !== before, WAIT_MS, "waiting for the mailed code");
  await fill(page, "Verification code", server.control.lastEmailCode(email)!);
  await press(page, "Continue");
}

describe("without a keyring", () => {
  it("after a restart the master password and the two-step code log the account in afresh", async () => {
    const email = "no.keyring@example.test";
    await registerFromNode(server.url, { email, name: "", password: PASSWORD, hint: "", kdf: QUICK_PBKDF2 });
    server.control.setEmailTwoFactor(email, true);
    const page = (driver = await openApp(harness, server.url));
    await enterCredentials(page, email, PASSWORD);
    await enterMailedCode(page, email, null);
    await waitForShell(page);

    await restartPage(page);
    await waitForHeading(page, "Your vault is locked");
    const firstCode = server.control.lastEmailCode(email);
    server.control.clearRequests();
    await fill(page, "Master password", PASSWORD);
    await press(page, "Unlock");
    await enterMailedCode(page, email, firstCode);
    await waitForShell(page);
    // The new session reaches the server: the vault is fetched with it.
    await page.wait(
      async () => server.control.requests().some((request) => request.path.startsWith("/api/sync") && !!request.headers.authorization),
      WAIT_MS,
      "waiting for a sync with the new session",
    );
    expect(await pageText(page)).not.toContain("Not logged in");
    await page.quit();
  });
});
