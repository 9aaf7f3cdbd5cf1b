// What the window shows holds, and what the user typed or copied stays: the
// list's buttons stay where they were drawn, the clipboard keeps what it held.
import { Origin, type WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import { element, openRow, road, WAIT_MS, waitForText } from "./road";
import { ID, vaultFixture } from "./vaultFixture";

const r = road({ seed: () => vaultFixture(), seedEach: true });

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

async function boxOf(driver: WebDriver, css: string): Promise<Box> {
  return driver.executeScript<Box>(
    `const { x, y, width, height } = document.querySelector(arguments[0]).getBoundingClientRect(); return { x, y, width, height };`,
    css,
  );
}

/** Presses `keys` on the X keyboard, as a user would, and waits until the page has seen them and done what they do. */
async function pressOnDesktop(driver: WebDriver, keys: string): Promise<void> {
  await driver.executeScript(`window.__keysSeen = 0; addEventListener("keyup", () => window.__keysSeen++, true);`);
  const window = (await r.x.xdotool("search", "--onlyvisible", "--name", "^Quillock$")).split("\n")[0];
  await r.x.xdotool("windowfocus", "--sync", window);
  await r.x.xdotool("key", "--clearmodifiers", keys);
  await driver.wait(async () => driver.executeScript<boolean>("return window.__keysSeen > 0"), WAIT_MS, `the page did not see ${keys}`);
  // The clipboard is written on the key's way down; its owner then answers for it.
  await new Promise((resolve) => setTimeout(resolve, 300));
}

describe("the list's rows", () => {
  const CODE = `[data-item-id="${ID.github}"] [aria-label="Copy verification code"]`;

  it("keep their buttons where they were drawn under the pointer, and copy what the click aimed at", async () => {
    const driver = await r.openVault();
    await element(driver, CODE);
    const before = await boxOf(driver, CODE);
    // The pointer comes to the code's button as a user's would: the row is hovered first.
    const centre = { x: Math.round(before.x + before.width / 2), y: Math.round(before.y + before.height / 2) };
    await driver
      .actions()
      .move({ origin: Origin.VIEWPORT, x: 5, y: centre.y })
      .move({ origin: Origin.VIEWPORT, ...centre })
      .perform();
    expect(await boxOf(driver, CODE)).toEqual(before);
    await driver.actions().click().perform();
    await waitForText(driver, "Verification code copied");
    expect(await r.x.clipboardText()).toMatch(/^\d{6}$/);
    await driver.quit();
  });

  it("keep their buttons in place when a row takes the focus", async () => {
    const driver = await r.openVault();
    await element(driver, CODE);
    const before = await boxOf(driver, CODE);
    await driver.executeScript(`document.querySelector('[data-item-id="${ID.github}"] [data-stop-key]').focus()`);
    expect(await boxOf(driver, CODE)).toEqual(before);
    await driver.quit();
  });
});

describe("the clipboard", () => {
  it.each([
    ["a selected row", "ctrl+c"],
    ["a selected row", "ctrl+x"],
    ["a selected row", "ctrl+Insert"],
  ])("keeps what it held when %s is copied with %s", async (_what, keys) => {
    const driver = await r.openVault();
    await openRow(driver, ID.bank);
    await waitForText(driver, "View login");
    const row = await element(driver, `[data-item-id="${ID.bank}"] [data-stop-key]`);
    await driver.executeScript("arguments[0].focus()", row);
    await r.x.putOnClipboard("held before");
    await pressOnDesktop(driver, keys);
    expect(await r.x.clipboardText()).toBe("held before");
    await driver.quit();
  });

  it("still copies text the user selected", async () => {
    const driver = await r.openVault();
    await openRow(driver, ID.bank);
    await waitForText(driver, "saver");
    await r.x.putOnClipboard("held before");
    await driver.executeScript(
      `const text = [...document.querySelectorAll("main *")].find((e) => e.childElementCount === 0 && e.textContent.trim() === "saver");
       const range = document.createRange(); range.selectNodeContents(text);
       getSelection().removeAllRanges(); getSelection().addRange(range);`,
    );
    await pressOnDesktop(driver, "ctrl+c");
    await driver.wait(async () => (await r.x.clipboardText()) === "saver", WAIT_MS, "the selection was not copied");
    await driver.quit();
  });
});
