// A lock starts the page afresh in a new web process; what the user sees
// carries over from the page before: the clipboard's clearing (which the
// host times) and the note of a form that the lock discarded.
import { Key } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import { fill, openRow, press, windowTest, WAIT_MS, waitForHeading, waitForNextPage, waitForShell, waitForText } from "./windowTest";
import { ID, PASSWORD, vaultFixture } from "./vaultFixture";

const r = windowTest({ seed: () => vaultFixture(), seedEach: true });
const LOCKED = "Your vault is locked";

describe("a lock's new page", () => {
  it("was started while the vault was open, and shows the lock screen at the address the vault showed", async () => {
    const driver = await r.openVault();
    await openRow(driver, ID.bank);
    const address = await driver.getCurrentUrl();
    await waitForNextPage(driver);
    const lockedAt = await driver.executeScript<number>("return performance.timeOrigin + performance.now()");
    await press(driver, "Account");
    await press(driver, "Lock now");
    await waitForHeading(driver, LOCKED);
    expect(await driver.executeScript<number>("return performance.timeOrigin")).toBeLessThan(lockedAt);
    expect(await driver.getCurrentUrl()).toBe(address);
    await fill(driver, "Master password", PASSWORD + Key.ENTER);
    await waitForShell(driver);
    await driver.quit();
  });

  it("still clears a password copied before the lock once its time is up", async () => {
    const driver = await r.openVault({ clearClipboard: 3 });
    await openRow(driver, ID.bank);
    await press(driver, "Copy password");
    await waitForText(driver, "Password copied");
    await driver.wait(async () => (await r.x.clipboardText()) === "Never-Breached-9!", WAIT_MS);
    await press(driver, "Account");
    await press(driver, "Lock now");
    await waitForHeading(driver, LOCKED);
    await driver.wait(async () => (await r.x.clipboardText()) === "", WAIT_MS, "the clipboard was not cleared");
    await driver.quit();
  });

  it("says at the unlock that the time-out discarded a changed form", async () => {
    const driver = await r.openVault({ vaultTimeout: 0 });
    await openRow(driver, ID.bank);
    await press(driver, "Edit");
    await fill(driver, "Username", "saver-changed");
    await r.x.hideWindowOnce(driver);
    await waitForHeading(driver, LOCKED);
    await fill(driver, "Master password", PASSWORD + Key.ENTER);
    await waitForText(driver, "Unsaved changes were discarded when the vault locked.");
    await driver.quit();
  });
});
