// The cached vault in the real window: after the program starts again, an
// unlock shows the items at once, also with the server gone.
import { By, Key, until } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import { fill, WAIT_MS, waitForHeading, waitForReady, waitForShell } from "./appServer";
import { road } from "./road";
import { EMAIL, ID, PASSWORD, vaultFixture } from "./vaultFixture";

const r = road({ seed: () => vaultFixture() });

describe("the cached vault", () => {
  it("unlocks after a restart with the server stopped and lists every item", async () => {
    const first = await r.logIn(EMAIL, PASSWORD);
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

    await r.server.close();
    const page = await r.harness.launch();
    await waitForReady(page);
    await waitForHeading(page, "Your vault is locked");
    await fill(page, "Master password", PASSWORD + Key.ENTER);
    await waitForShell(page);
    await page.wait(until.elementLocated(By.css(`[data-item-id="${ID.github}"]`)), WAIT_MS);
    expect(await rows(page)).toBe(listed);
    await page.quit();
  });
});
