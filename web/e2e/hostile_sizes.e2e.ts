// A server that sends more than it should: files larger than, or other than,
// the attachment asked for. The window refuses them in plain words, without
// holding them.
import { readFileSync } from "node:fs";
import type { WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import { answerNextFilePick, openRow, press, road, WAIT_MS, waitForText } from "./road";
import { childProcesses } from "./programWatch";
import { ID, vaultFixture } from "./vaultFixture";

const r = road({ seed: () => vaultFixture(), seedEach: true });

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
