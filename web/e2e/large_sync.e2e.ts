// A vault large enough to be read as it comes, in the real window's workers:
// every item is listed, and the copy the sync cached opens after a restart
// with the server stopped.
import { By, Key } from "selenium-webdriver";
import { describe, it } from "vitest";
import { largeVaultSeed } from "../bench/benchItems";
import { fill, logInThroughScreens, windowTest, WAIT_MS, waitForHeading, waitForReady, waitForShell } from "./windowTest";

const EMAIL = "large@example.test";
const PASSWORD = "large vault password";
// Enough for a reading worker and two decrypting ones.
const COUNT = 3_000;

const r = windowTest({
  seed: async () => (await largeVaultSeed({ email: EMAIL, password: PASSWORD, name: "Large", iterations: 100_000 }, COUNT)).fixture,
});

// Whether the cache's database holds a copy: its record is put once its bytes are in place.
const COPY_STORED = `
  const done = arguments[0];
  const opening = indexedDB.open("quillock");
  opening.onerror = () => done(false);
  opening.onsuccess = () => {
    const db = opening.result;
    if (!db.objectStoreNames.contains("syncCopies")) return (db.close(), done(false));
    const count = db.transaction("syncCopies").objectStore("syncCopies").count();
    count.onsuccess = () => (db.close(), done(count.result > 0));
    count.onerror = () => (db.close(), done(false));
  };
`;

const allItems = async (driver: Awaited<ReturnType<typeof r.open>>) => {
  const button = await driver.findElement(By.xpath(`//aside//button[.//span[normalize-space(.)="All items"]]`));
  return Number((await button.getText()).replace(/[^0-9]/g, ""));
};

describe("a large sync", () => {
  it("lists every item as it comes, and again from the cached copy with the server stopped", async () => {
    const page = await r.open();
    await logInThroughScreens(page, EMAIL, PASSWORD);
    await page.wait(async () => (await allItems(page).catch(() => 0)) === COUNT, WAIT_MS, "waiting for every item");
    await page.wait(async () => page.executeAsyncScript<boolean>(COPY_STORED), WAIT_MS, "waiting for the cached copy");
    await page.quit();

    await r.server.close();
    const again = await r.harness.launch();
    await waitForReady(again);
    await waitForHeading(again, "Your vault is locked");
    await fill(again, "Master password", PASSWORD + Key.ENTER);
    await waitForShell(again);
    await again.wait(async () => (await allItems(again).catch(() => 0)) === COUNT, WAIT_MS, "waiting for every cached item");
    await again.quit();
  });
});
