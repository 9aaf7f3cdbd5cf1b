// Writes whose answers come late, in the real window: the server holds the
// answer 10 to 45 s (a proxy or a busy server does), several times in a
// row. The program must live through each, and each write must land. The
// roads wait on held answers more than they work, so they stand in files of
// their own, which run beside the others.
import { readdirSync, readFileSync, readlinkSync } from "node:fs";
import { By, type WebDriver } from "selenium-webdriver";
import { expect } from "vitest";
import { BINARY } from "./harness";
import {
  answerNextFilePick,
  choose,
  confirm,
  fill,
  go,
  openRow,
  press,
  type WindowTest,
  windowTest,
  WAIT_MS,
  waitForText,
} from "./windowTest";
import { ID, vaultFixture } from "./vaultFixture";

export interface HeldAnswer {
  delayMs: number;
  /** A 401 in place of the answer: the page refreshes its token and sends the write again. */
  status?: 401;
}

// The longest hold and the road around it.
const LATE_MS = 45_000 + 30_000;
// Enough items, with their long notes, for two import requests.
const IMPORT_ROWS = 1_000;
const CSV_HEAD = "folder,type,name,notes,login_username,login_password\n";

function hold(r: WindowTest, method: string, path: string, { delayMs, status }: HeldAnswer): void {
  r.server.control.addFault({ method, path, delayMs, ...(status ? { answer: "status", status } : {}) });
}

/** The quillock processes of this road's display that are running (not ended and unreaped). */
function quillockProcesses(r: WindowTest): number[] {
  const found: number[] = [];
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) !== BINARY) continue;
      if (!readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`DISPLAY=${r.harness.display}`)) continue;
      if (/^\d+ \(.*\) [ZX]/.test(readFileSync(`/proc/${pid}/stat`, "utf8"))) continue;
      found.push(Number(pid));
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  return found;
}

const shows = async (driver: WebDriver, text: string) =>
  (await driver.executeScript<string>("return document.body.innerText")).includes(text);

/** Does `action` and waits, as long as a held answer may take, for `text` to show anew (an earlier toast gone first). */
async function expectAnew(driver: WebDriver, text: string, action: () => Promise<void>): Promise<void> {
  await driver.wait(async () => !(await shows(driver, text)), WAIT_MS, `waiting for an earlier "${text}" to go`);
  await action();
  await driver.wait(() => shows(driver, text), LATE_MS, `waiting for "${text}"`);
}

/** Syncs from the server, so what the window shows next is what the server holds. */
async function syncFromServer(driver: WebDriver): Promise<void> {
  await go(driver, "/vault");
  await expectAnew(driver, "Vault synced", () => press(driver, "Sync"));
}

/** A road of its own: the seeded vault, each road in a window of its own. */
export const lateWindowTest = () => windowTest({ seed: () => vaultFixture(), seedEach: true });

/** Saves one item once per hold, each answered as held; after each, the process lives and the server has the save. */
export async function savesAnsweredLate(r: WindowTest, holds: HeldAnswer[]): Promise<void> {
  const driver = await r.openVault();
  const host = quillockProcesses(r);
  expect(host).toHaveLength(1);
  for (const [i, held] of holds.entries()) {
    const username = `late-${i}-${held.delayMs}-${held.status ?? 200}`;
    await openRow(driver, ID.github);
    await press(driver, "Edit");
    await fill(driver, "Username", username);
    hold(r, "PUT", `/api/ciphers/${ID.github}`, held);
    const save = await driver.findElement(By.xpath(`//form//button[@type="submit"][normalize-space(.)="Save"]`));
    await expectAnew(driver, "Item saved", () => save.click());
    expect(quillockProcesses(r), `after the save answered ${held.status ?? 200} ${held.delayMs} ms late`).toEqual(host);

    await syncFromServer(driver);
    await openRow(driver, ID.github);
    await waitForText(driver, username);
  }
  expect(quillockProcesses(r)).toEqual(host);
  await driver.quit();
}

/** A 1,000-item import in several requests, its folders and items answered late; the process lives and the import lands. */
export async function importAnsweredLate(r: WindowTest): Promise<void> {
  const driver = await r.openVault();
  const host = quillockProcesses(r);
  expect(host).toHaveLength(1);
  await go(driver, "/settings/import");
  await choose(driver, "File format", "Bitwarden / Vaultwarden (csv)");
  // Long notes, so the items take more than one request; the file is made in the page.
  const pair = ["Late A", "Late B"].map((folder) => `${folder},login,Held,${"n".repeat(7000)},user,pass\n`).join("");
  await answerNextFilePick(driver, "late.csv", pair, { type: "text/csv", times: IMPORT_ROWS / 2, head: CSV_HEAD });
  await press(driver, "Choose file");
  await waitForText(driver, "late.csv");
  r.server.control.clearRequests();
  hold(r, "POST", "/api/folders", { delayMs: 12_000 });
  hold(r, "POST", "/api/folders", { delayMs: 11_000, status: 401 });
  hold(r, "POST", "/api/ciphers/import", { delayMs: 12_000 });
  hold(r, "POST", "/api/ciphers/import", { delayMs: 11_000, status: 401 });
  await press(driver, "Import data");
  await waitForText(driver, `${IMPORT_ROWS} item(s) will be imported into your vault.`);
  await expectAnew(driver, `Imported ${IMPORT_ROWS} item(s)`, () => confirm(driver, "Import"));
  expect(quillockProcesses(r)).toEqual(host);
  const sent = (path: string) => r.server.control.requests().filter((request) => request.method === "POST" && request.path === path);
  expect(sent("/api/folders")).toHaveLength(3);
  expect(sent("/api/ciphers/import")).toHaveLength(3);

  // The sync the import asks for brings what the server holds.
  await go(driver, "/vault");
  await driver.wait(() => shows(driver, `All items\n${8 + IMPORT_ROWS}`), LATE_MS, "waiting for the imported items");
  for (const folder of ["Late A", "Late B"]) await waitForText(driver, `${folder}\n${IMPORT_ROWS / 2}`);
  expect(quillockProcesses(r)).toEqual(host);
  await driver.quit();
}

/** Time enough for a road of these holds. */
export const timeFor = (holds: HeldAnswer[]) => 60_000 + holds.reduce((sum, held) => sum + held.delayMs + 15_000, 0);
