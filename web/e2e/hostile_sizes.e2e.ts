// A server that sends more than it should: files larger than, or other than,
// the attachment asked for, and vaults of sizes no user makes. The window
// refuses the files in plain words without holding them, and stays
// responsive (no frame held long, see LONGEST_FRAME_MS) while it opens the rest.
import { readFileSync } from "node:fs";
import { By, until, type WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import {
  answerNextFilePick,
  element,
  enterCredentials,
  openRow,
  press,
  windowTest,
  WAIT_MS,
  waitForShell,
  waitForText,
} from "./windowTest";
import { childProcesses } from "./programWatch";
import { EMAIL, ID, PASSWORD, QUICK_PBKDF2, vaultFixture } from "./vaultFixture";
import { deriveMasterKey, encryptText, unwrapUserKey } from "../vault_crypto";

let fixture: Awaited<ReturnType<typeof vaultFixture>>;
const r = windowTest({ seed: async () => (fixture = await vaultFixture()), seedEach: true });

/** The peak resident memory of the program and of each process beneath it, each since it started, by process id. */
function peakMemory(pid: number): Map<number, number> {
  const tree = (parent: number): number[] => [parent, ...childProcesses(parent).flatMap((child) => tree(child.pid))];
  const peaks = new Map<number, number>();
  for (const each of tree(pid)) {
    try {
      peaks.set(each, Number(/^VmHWM:\s+(\d+) kB/m.exec(readFileSync(`/proc/${each}/status`, "utf8"))?.[1] ?? 0) * 1024);
    } catch {
      // ended meanwhile
    }
  }
  return peaks;
}

/** How much the peaks of the processes of `before` grew since (a page the host starts ahead meanwhile is none of them). */
function peakGrowth(before: Map<number, number>, after: Map<number, number>): number {
  return [...before].reduce((sum, [pid, peak]) => sum + Math.max((after.get(pid) ?? peak) - peak, 0), 0);
}

// ---- frames ----

// The window's aim is no frame over 200 ms, which a quiet machine shows
// (QUILLOCK_LONGEST_FRAME_MS=200). Beside the whole suite the page's thread
// also waits for a core, so by default the road holds the window to a bound
// that still fails every freeze these sizes caused (20 s and more) without
// failing on the suite's own load.
const LONGEST_FRAME_MS = Number(process.env.QUILLOCK_LONGEST_FRAME_MS ?? 1000);

/**
 * Watches the page's thread from now on: the longest stretch between two
 * animation frames, and between two turns of a 20 ms timer.
 */
async function watchFrames(driver: WebDriver): Promise<void> {
  await driver.executeScript(
    `const m = (window.__frames = { longest: 0 });
     let frame = performance.now();
     const onFrame = (now) => {
       m.longest = Math.max(m.longest, now - frame);
       frame = now;
       requestAnimationFrame(onFrame);
     };
     requestAnimationFrame(onFrame);
     let tick = performance.now();
     setInterval(() => {
       const now = performance.now();
       m.longest = Math.max(m.longest, now - tick);
       tick = now;
     }, 20);`,
  );
}

/** The longest frame since the watch began, after some more frames for the work that follows what the road waited for. */
async function longestFrame(driver: WebDriver, what: string): Promise<number> {
  await driver.sleep(2000);
  const longest = await driver.executeScript<number>("return window.__frames.longest");
  console.log(`${what}: longest frame ${Math.round(longest)} ms`);
  return longest;
}

/** Logs in with the sync's answer held, and watches the page's thread from the moment the server answers. */
async function logInWatched(): Promise<WebDriver> {
  r.server.control.holdNextSyncAnswer();
  const driver = await r.open();
  await enterCredentials(driver, EMAIL, PASSWORD);
  await waitForShell(driver);
  await driver.wait(() => r.server.control.heldSyncAnswers > 0, WAIT_MS, "waiting for the sync's request");
  await watchFrames(driver);
  r.server.control.releaseSyncAnswers();
  return driver;
}

// ---- roads ----

const LARGER = "The server sent a file larger than this attachment, so it was not downloaded.";
const OTHER = "The server sent a file that does not match this attachment, so it was not saved.";

/** Waits for an alert with this text that was not there before, and marks it seen. */
async function newAlert(driver: WebDriver, text: string): Promise<void> {
  await driver.wait(
    () =>
      driver.executeScript<boolean>(
        `const found = [...document.querySelectorAll('[role="alert"]:not([data-seen])')].find((e) => e.innerText.includes(arguments[0]));
         found?.setAttribute("data-seen", "");
         return !!found;`,
        text,
      ),
    WAIT_MS,
    `waiting for the alert "${text}"`,
  );
}

/** Opens the note and adds a small attachment to it for each name. */
async function noteWithAttachments(driver: WebDriver, names: string[]): Promise<void> {
  await openRow(driver, ID.note);
  for (const name of names) {
    await answerNextFilePick(driver, name, `the text of ${name}`);
    await press(driver, "Add");
    await waitForText(driver, "Attachment saved");
    await waitForText(driver, name);
  }
}

describe("a download the server answers with the wrong file", () => {
  it("refuses a far larger file, its length announced or not, without holding it", async () => {
    const driver = await r.openVault();
    await noteWithAttachments(driver, ["small.txt"]);
    const before = peakMemory(r.harness.program()!);
    for (const chunked of [false, true]) {
      r.server.control.hostile("larger-attachment-file", { size: 256 * 1024 * 1024, chunked });
      await press(driver, "Download");
      await newAlert(driver, LARGER);
      r.server.control.clearHostile();
    }
    expect(peakGrowth(before, peakMemory(r.harness.program()!))).toBeLessThan(64 * 1024 * 1024);
    await driver.quit();
  }, 120_000);

  it("refuses another attachment's file", async () => {
    const driver = await r.openVault();
    await noteWithAttachments(driver, ["first.txt", "second.txt"]);
    r.server.control.hostile("other-attachment-file");
    await press(driver, "Download");
    await newAlert(driver, OTHER);
    await driver.quit();
  });
});

describe("a vault of sizes no user makes", () => {
  it("opens with 100,000 folders, no frame held long", async () => {
    r.server.control.hostile("sizes", { folders: 100_000 });
    const driver = await logInWatched();
    await element(driver, `[data-item-id="${ID.github}"]`);
    await waitForText(driver, "Work");
    expect(await longestFrame(driver, "100,000 folders")).toBeLessThan(LONGEST_FRAME_MS);
    await driver.quit();
  }, 120_000);

  it("opens with 2,000 organisations, no frame held long", async () => {
    r.server.control.hostile("sizes", { organizations: 2_000 });
    const driver = await logInWatched();
    // Each membership's key is opened with the account's RSA key first: some seconds for 2,000.
    await driver.wait(until.elementLocated(By.css(`[data-item-id="${ID.shared}"]`)), 60_000, "waiting for the organisation's item");
    await waitForText(driver, "Organization 1");
    expect(await longestFrame(driver, "2,000 organisations")).toBeLessThan(LONGEST_FRAME_MS);
    await driver.quit();
  }, 120_000);

  it("opens an item with 10 MB of notes, no frame held long", async () => {
    const { register } = fixture.accounts[0] as { register: { key: string } };
    const userKey = await unwrapUserKey(register.key, await deriveMasterKey(PASSWORD, EMAIL, QUICK_PBKDF2));
    const notes = "A line of a very long note.\n".repeat(10_000_000 / 28) + "The end of the note.";
    r.server.control.hostile("sizes", { notesCipherId: ID.note, notes: await encryptText(notes, userKey) });
    const driver = await r.openVault();
    await driver.sleep(1000);
    await watchFrames(driver);
    await openRow(driver, ID.note);
    await waitForText(driver, "A line of a very long note.");
    expect(await longestFrame(driver, "10 MB of notes")).toBeLessThan(LONGEST_FRAME_MS);
    await driver.quit();
  }, 120_000);
});
