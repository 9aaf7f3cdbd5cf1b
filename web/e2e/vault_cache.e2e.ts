// The cached vault in the real window: after the program starts again, an
// unlock shows the items at once, also with the server gone.
import { By, Key, until } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  fill,
  logInThroughScreens,
  openApp,
  startTestServer,
  type TestServer,
  WAIT_MS,
  waitForHeading,
  waitForReady,
  waitForShell,
} from "./appServer";
import { type Harness, type SecretService, startHarness, startSecretService } from "./harness";
import { EMAIL, ID, PASSWORD, vaultFixture } from "./vaultFixture";

let secrets: SecretService;
let harness: Harness;
let server: TestServer | undefined;

beforeAll(async () => {
  server = await startTestServer();
  await server.control.seed(await vaultFixture());
  secrets = await startSecretService();
  harness = await startHarness(secrets.env);
}, 120_000);

afterAll(async () => {
  await harness?.stop();
  await secrets?.stop();
  await server?.close();
});

describe("the cached vault", () => {
  it("unlocks after a restart with the server stopped and lists every item", async () => {
    const first = await openApp(harness, server!.url);
    await logInThroughScreens(first, EMAIL, PASSWORD);
    const rows = async (driver: typeof first) => (await driver.findElements(By.css("[data-item-id]"))).length;
    await first.wait(until.elementLocated(By.css(`[data-item-id="${ID.github}"]`)), WAIT_MS);
    const listed = await rows(first);
    expect(listed).toBeGreaterThan(3);
    // The account records in local storage hold no copy of the vault: it lives in IndexedDB.
    await first.wait(async () => first.executeScript<boolean>("return !!localStorage.getItem('qk.accounts')"), WAIT_MS);
    expect(
      await first.executeScript<string[]>(
        "return Object.values(JSON.parse(localStorage.getItem('qk.accounts'))).map((r) => typeof r.sync)",
      ),
    ).toEqual(["undefined"]);
    await first.quit();

    await server!.close();
    server = undefined;
    const page = await harness.launch();
    await waitForReady(page);
    await waitForHeading(page, "Your vault is locked");
    await fill(page, "Master password", PASSWORD + Key.ENTER);
    await waitForShell(page);
    await page.wait(until.elementLocated(By.css(`[data-item-id="${ID.github}"]`)), WAIT_MS);
    expect(await rows(page)).toBe(listed);
    await page.quit();
  });
});
