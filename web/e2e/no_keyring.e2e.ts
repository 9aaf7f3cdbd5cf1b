// Without a Secret Service the tokens last one run: after a restart the master
// password logs the account in afresh, two-step code included.
import { type WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import {
  enterCredentials,
  fill,
  pageText,
  press,
  restartPage,
  windowTest,
  WAIT_MS,
  waitForHeading,
  waitForShell,
  waitForText,
} from "./windowTest";

const PASSWORD = "Lamplight-Orchard-47";

// No session bus, so no keyring: secrets are kept for the run only.
const r = windowTest({ keyring: false, noRateLimit: true });

async function enterMailedCode(page: WebDriver, email: string, before: string | null): Promise<void> {
  await waitForHeading(page, "Email");
  await waitForText(page, "Verification email sent");
  await page.wait(async () => r.server.control.lastEmailCode(email) !== before, WAIT_MS, "waiting for the mailed code");
  await fill(page, "Verification code", r.server.control.lastEmailCode(email)!);
  await press(page, "Continue");
}

describe("without a keyring", () => {
  it("after a restart the master password and the two-step code log the account in afresh", async () => {
    const email = "no.keyring@example.test";
    await r.account(email, PASSWORD);
    r.server.control.setEmailTwoFactor(email, true);
    const page = await r.open();
    await enterCredentials(page, email, PASSWORD);
    await enterMailedCode(page, email, null);
    await waitForShell(page);

    await restartPage(page);
    await waitForHeading(page, "Your vault is locked");
    const firstCode = r.server.control.lastEmailCode(email);
    r.server.control.clearRequests();
    await fill(page, "Master password", PASSWORD);
    await press(page, "Unlock");
    await enterMailedCode(page, email, firstCode);
    await waitForShell(page);
    // The new session reaches the server: the vault is fetched with it.
    await page.wait(
      async () => r.server.control.requests().some((request) => request.path.startsWith("/api/sync") && !!request.headers.authorization),
      WAIT_MS,
      "waiting for a sync with the new session",
    );
    expect(await pageText(page)).not.toContain("Not logged in");
    await page.quit();
  });
});
