// What the user closes stays closed, in the real window with a real keyring:
// a log-out and leaving "Never" on a full data folder, a second start on the
// same profile, a clock set back, and a data folder that cannot be written.
// After each, the next start asks for the master password (or shows the
// log-in), and what the disk holds opens nothing together with the keyring.
import { execFile, execFileSync, spawn } from "node:child_process";
import { closeSync, mkdirSync, openSync, readdirSync, readFileSync, statSync, writeSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import type { WebDriver } from "selenium-webdriver";
import { afterEach, describe, expect, it } from "vitest";
import { BINARY, inPage } from "./harness";
import {
  choose,
  confirm,
  heading,
  openSettings,
  pageText,
  press,
  windowTest,
  WAIT_MS,
  waitForHeading,
  waitForReady,
  waitForText,
} from "./windowTest";

const PASSWORD = "Quiet-Harbour-Lantern-62";
const LOCKED = "Your vault is locked";
const LOG_IN = "Log in to Quillock";
const NEVER_GONE = 'The vault time-out is no longer "Never": the keyring no longer holds the key that unlocked at start.';

const r = windowTest({ noRateLimit: true });
const run = promisify(execFile);

const dataFolder = () => join(r.harness.home, "data", "com.hollisk.quillock");

// ---- the data folder on a disk of its own ----

let mounted: string | null = null;

/** A small tmpfs as the data folder (the machine must let the test mount one); false when it may not. */
function mountDataFolder(options: string): boolean {
  const folder = dataFolder();
  mkdirSync(folder, { recursive: true });
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", options, "tmpfs", folder], { stdio: "ignore" });
  } catch {
    return false;
  }
  mounted = folder;
  return true;
}

// Lazily: the program of the test may still be ending; the next start quits its session.
afterEach(() => {
  if (mounted) execFileSync("umount", ["-l", mounted]);
  mounted = null;
});

/** Fills the data folder's disk to its last block, as a full disk is. */
function fillDisk(): void {
  const fd = openSync(join(dataFolder(), "filler"), "w");
  const block = Buffer.alloc(4096, 1);
  try {
    for (;;) writeSync(fd, block);
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code !== "ENOSPC") throw error;
  } finally {
    closeSync(fd);
  }
}

// ---- what the disk holds, and what of it opens ----

function filesIn(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    const info = statSync(path, { throwIfNoEntry: false });
    if (!info) return [];
    return info.isDirectory() ? filesIn(path) : info.isFile() ? [path] : [];
  });
}

/**
 * Every protected text in the data folder's files, the local-storage database
 * and its write-ahead log among them: as UTF-8, and as UTF-16 (how local
 * storage keeps its values) at either byte alignment.
 */
function protectedTextsOnDisk(): string[] {
  const found = new Set<string>();
  for (const file of filesIn(dataFolder())) {
    if (file.endsWith("filler")) continue;
    const bytes = readFileSync(file);
    for (const text of [bytes.toString("latin1"), bytes.toString("utf16le"), bytes.subarray(1).toString("utf16le")]) {
      for (const match of text.matchAll(/qkp1:[A-Za-z0-9+/=]+|qkp2:[A-Za-z0-9_-]{1,64}:[A-Za-z0-9+/=]+/g)) found.add(match[0]);
    }
  }
  return [...found];
}

/** What the texts open to with the keyring, asked of the host of the running program. */
async function whatOpens(driver: WebDriver, texts: string[]): Promise<string[]> {
  const opened = await inPage<string[]>(
    driver,
    `const opened = [];
     for (const text of ${JSON.stringify(texts)}) {
       const named = text.startsWith("qkp2:");
       const rest = text.slice(5);
       const args = named ? { data: rest.slice(rest.indexOf(":") + 1), key: rest.slice(0, rest.indexOf(":")) } : { data: rest };
       try { opened.push(await window.__QUILLOCK__.invoke("unprotect_text", args)); } catch {}
     }
     return opened;`,
  );
  if (typeof opened === "string") throw new Error(opened);
  return opened;
}

/** The secrets among what opened: refresh tokens, and user keys (the automatic-unlock key's form). */
function secretsIn(opened: string[]): { refreshTokens: string[]; userKeys: string[] } {
  const refreshTokens = opened.flatMap((text) => {
    try {
      const tokens = JSON.parse(text) as { refreshToken?: unknown };
      return typeof tokens?.refreshToken === "string" ? [tokens.refreshToken] : [];
    } catch {
      return [];
    }
  });
  return { refreshTokens, userKeys: opened.filter((text) => /^[A-Za-z0-9+/]{86}==$/.test(text)) };
}

/** Waits until the disk holds the secrets the page keeps (the web view writes them a moment later). */
async function secretsOnDisk(driver: WebDriver, want: { userKey: boolean }): Promise<{ refreshTokens: string[]; userKeys: string[] }> {
  let secrets = { refreshTokens: [] as string[], userKeys: [] as string[] };
  await driver.wait(
    async () => {
      secrets = secretsIn(await whatOpens(driver, protectedTextsOnDisk()));
      return secrets.refreshTokens.length > 0 && (!want.userKey || secrets.userKeys.length > 0);
    },
    WAIT_MS,
    "waiting for the stored secrets to reach the disk",
  );
  return secrets;
}

/** Ends the program and starts it again on the same profile. */
async function restart(driver: WebDriver): Promise<WebDriver> {
  await driver.quit();
  const again = await r.harness.launch();
  await waitForReady(again);
  return again;
}

async function logInTo(email: string, settings: Record<string, unknown> = {}): Promise<WebDriver> {
  await r.account(email, PASSWORD);
  return r.logIn(email, PASSWORD, settings);
}

async function chooseTimeout(driver: WebDriver, label: string): Promise<void> {
  await openSettings(driver);
  await choose(driver, "Vault timeout", label);
}

// ---- the tests ----

describe("a full data folder", () => {
  it("a log-out holds: the next start shows the log-in and says so, and nothing on disk opens the session", async (context) => {
    if (!mountDataFolder("size=16m,mode=0700")) return context.skip("this machine does not let the test mount a small disk");
    const email = "full.logout@example.test";
    const driver = await logInTo(email);
    const before = await secretsOnDisk(driver, { userKey: false });

    fillDisk();
    await openSettings(driver);
    await press(driver, "Log out");
    await confirm(driver, "Log out");
    await waitForHeading(driver, LOG_IN);
    await waitForText(driver, `Quillock cannot save to its data folder ${dataFolder()}: the disk is full.`);

    const again = await restart(driver);
    await waitForHeading(again, LOG_IN);
    await waitForText(again, `${email} is logged out on this device: the keyring no longer holds its key.`);
    const after = secretsIn(await whatOpens(again, protectedTextsOnDisk()));
    for (const token of before.refreshTokens) expect(after.refreshTokens).not.toContain(token);
    expect(after.userKeys).toEqual([]);
  });

  it('leaving "Never" holds: the next start asks for the master password, says so, and nothing on disk opens the vault', async (context) => {
    if (!mountDataFolder("size=16m,mode=0700")) return context.skip("this machine does not let the test mount a small disk");
    const driver = await logInTo("full.never@example.test");
    await chooseTimeout(driver, "Never");
    const before = await secretsOnDisk(driver, { userKey: true });
    expect(before.userKeys).toHaveLength(1);

    fillDisk();
    await choose(driver, "Vault timeout", "15 minutes");
    await waitForText(driver, `Quillock cannot save to its data folder ${dataFolder()}: the disk is full.`);

    const again = await restart(driver);
    await waitForHeading(again, LOCKED);
    await waitForText(again, NEVER_GONE);
    const after = secretsIn(await whatOpens(again, protectedTextsOnDisk()));
    expect(after.userKeys).toEqual([]);
    // The session is kept, as the user left it.
    expect(after.refreshTokens).toEqual(before.refreshTokens);
  });
});

describe("a second start", () => {
  it("hands over to the running program, whose window comes back; another data folder starts its own", async () => {
    const driver = await logInTo("second.start@example.test");
    await chooseTimeout(driver, "Never");
    const env = r.harness.env;
    const xdotool = async (...args: string[]) => (await run("xdotool", args, { env })).stdout.trim();
    const visibleWindows = async () =>
      (await xdotool("search", "--onlyvisible", "--name", "^Quillock$").catch(() => "")).split("\n").filter(Boolean);
    const [window] = await visibleWindows();
    await xdotool("windowunmap", "--sync", window);
    await driver.wait(async () => driver.executeScript<boolean>("return document.hidden"), WAIT_MS);

    const second = await run(BINARY, [], { env, timeout: 15_000 });
    expect(second.stderr).toBe("");
    await driver.wait(
      async () => !(await driver.executeScript<boolean>("return document.hidden")),
      WAIT_MS,
      "waiting for the window to come back",
    );
    expect(await visibleWindows()).toEqual([window]);
    expect(await xdotool("getwindowfocus")).toBe(window);
    // The one window has the say: leaving "Never" there holds.
    await choose(driver, "Vault timeout", "15 minutes");

    // Another data folder is another profile: that start runs a window of its own.
    const other = spawn(BINARY, [], { env: { ...env, XDG_DATA_HOME: join(r.harness.home, "other-data") }, stdio: "ignore" });
    try {
      await driver.wait(async () => (await visibleWindows()).length === 2, WAIT_MS, "waiting for the other profile's window");
      expect(other.exitCode).toBeNull();
    } finally {
      other.kill();
    }

    const again = await restart(driver);
    await waitForHeading(again, LOCKED);
    expect(secretsIn(await whatOpens(again, protectedTextsOnDisk())).userKeys).toEqual([]);
  });
});

describe("a clock set back", () => {
  it("does not hold off a one-minute time-out, and the next start asks for the master password", async () => {
    const driver = await logInTo("clock.back@example.test");
    await chooseTimeout(driver, "1 minute");
    // The page's wall clock goes back an hour, as when the system clock is set back.
    await driver.executeScript(`const wall = Date.now; Date.now = () => wall() - 3_600_000;`);
    await driver.wait(async () => (await heading(driver)) === LOCKED, 90_000, "waiting for the time-out");

    const again = await restart(driver);
    await waitForHeading(again, LOCKED);
    expect(secretsIn(await whatOpens(again, protectedTextsOnDisk())).userKeys).toEqual([]);
  }, 180_000);
});

describe("a data folder that cannot be written", () => {
  it("is named before the log-in, and the next start shows the log-in", async (context) => {
    if (!mountDataFolder("ro,size=1m,mode=0700")) return context.skip("this machine does not let the test mount a small disk");
    const driver = await r.harness.launch();
    await waitForReady(driver);
    await waitForHeading(driver, LOG_IN);
    await waitForText(driver, `Quillock cannot save to its data folder ${dataFolder()}: it is on a read-only disk.`);
    expect(await pageText(driver)).toContain("What you change now is lost when Quillock closes.");

    const again = await restart(driver);
    await waitForHeading(again, LOG_IN);
  });
});
