// What the window shows holds, and what the user typed or copied stays: the
// list's buttons stay where they were drawn, the clipboard keeps what it held.
import { By, Origin, type WebDriver } from "selenium-webdriver";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { beforeAll, describe, expect, it } from "vitest";
import { buildCloseButton, CLOSE_BUTTON } from "./builds";
import { running } from "./programWatch";
import { control, element, openRow, press, windowTest, WAIT_MS, waitForText } from "./windowTest";
import { ID, vaultFixture } from "./vaultFixture";

const run = promisify(execFile);

const r = windowTest({ seed: () => vaultFixture(), seedEach: true });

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

async function windowId(): Promise<string> {
  return (await r.x.xdotool("search", "--onlyvisible", "--name", "^Quillock$")).split("\n")[0];
}

/** The title bar's close button, as the window manager presses it. */
async function pressCloseButton(): Promise<void> {
  await run(CLOSE_BUTTON, [await windowId()], { env: r.harness.env });
}

/** Clicks the button named so after the command's answer: the window may close before it could answer. */
async function pressAndClose(driver: WebDriver, name: string): Promise<void> {
  const button = await control(driver, name);
  r.harness.expectEnd();
  await driver.executeScript("const button = arguments[0]; setTimeout(() => button.click(), 50);", button);
}

/** Waits for the program to end of itself, as its window closed. */
async function waitForTheEnd(driver: WebDriver): Promise<void> {
  const pid = r.harness.program()!;
  await driver.wait(async () => !running(pid), WAIT_MS, "the window did not close");
}

/** Presses `keys` on the X keyboard, as a user would, and waits until the page has seen them and done what they do. */
async function pressOnDesktop(driver: WebDriver, keys: string): Promise<void> {
  await driver.executeScript(`window.__keysSeen = 0; addEventListener("keyup", () => window.__keysSeen++, true);`);
  await r.x.xdotool("windowfocus", "--sync", await windowId());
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

describe("the window's close button", () => {
  beforeAll(buildCloseButton);

  const NOTES = "typed but not saved";
  async function changedForm(): Promise<WebDriver> {
    const driver = await r.openVault();
    await driver.executeScript(`location.hash = ${JSON.stringify(`#/vault/${ID.bank}/edit`)}`);
    await (await element(driver, "textarea")).sendKeys(NOTES);
    return driver;
  }
  const saves = () => r.server.control.requests().filter((request) => request.method === "PUT" && request.path.includes(ID.bank));

  it("asks before a changed form goes: Stay keeps the typing, Save and close saves it", async () => {
    const driver = await changedForm();
    await pressCloseButton();
    await waitForText(driver, "Save them before closing the window?");
    await press(driver, "Stay");
    await driver.wait(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 0, WAIT_MS);
    expect(await (await element(driver, "textarea")).getAttribute("value")).toBe(NOTES);
    expect(running(r.harness.program()!)).toBe(true);

    await pressCloseButton();
    await pressAndClose(driver, "Save and close");
    await waitForTheEnd(driver);
    expect(saves()).toHaveLength(1);
    await driver.quit().catch(() => {});
  });

  it("closes at once when nothing would be lost, and after Discard", async () => {
    const driver = await r.openVault();
    r.harness.expectEnd();
    await pressCloseButton();
    await waitForTheEnd(driver);
    await driver.quit().catch(() => {});

    const changed = await changedForm();
    await pressCloseButton();
    await pressAndClose(changed, "Discard and close");
    await waitForTheEnd(changed);
    expect(saves()).toHaveLength(0);
    await changed.quit().catch(() => {});
  });
});
