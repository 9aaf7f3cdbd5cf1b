// File Sends of 100 MB and 500 MB made through the Send form in the real
// window against the in-memory test server, of a file picked from disk
// (random bytes written there first): the time from Save to the
// created Send, and the peak resident memory of the host process and of the
// web view's processes (web content and network) during that save.
// Each size runs in a fresh window, so one size's garbage does not weigh on
// the next. Beside the time: openssl encrypting (AES-256-CBC) and
// authenticating (HMAC-SHA256) a file of the same size, in the same run.
// Run: npx tsx bench/send_upload.bench.ts [sizes in MB...]
import { closeSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync, writeFileSync, writeSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { By, until, type WebDriver } from "selenium-webdriver";
import { logInThroughScreens, openApp, startTestServer, WAIT_MS } from "../e2e/windowTest";
import { startHarness, startSecretService } from "../e2e/harness";
import { EMAIL, PASSWORD, vaultFixture } from "../e2e/vaultFixture";
import { opensslEncryptAndMacMs } from "./references";

const MB = 1_048_576;
const SIZES = process.argv
  .slice(2)
  .map(Number)
  .filter((n) => n > 0);
const UPLOAD_WAIT_MS = 15 * 60_000;

interface Proc {
  pid: number;
  ppid: number;
  name: string;
}

function processes(): Proc[] {
  const found: Proc[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      found.push({ pid: Number(entry), ppid, name });
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

/** The host and the web view's processes started below this one. */
function windowProcesses(): { host: Proc; web: Proc[]; network: Proc[] } {
  const all = processes();
  const mine = new Set([process.pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of all) {
      if (!mine.has(p.pid) && mine.has(p.ppid)) {
        mine.add(p.pid);
        grew = true;
      }
    }
  }
  const below = all.filter((p) => mine.has(p.pid));
  const host = below.find((p) => p.name === "quillock");
  if (!host) throw new Error("the quillock process was not found");
  return {
    host,
    web: below.filter((p) => p.name.startsWith("WebKitWebProces")),
    network: below.filter((p) => p.name.startsWith("WebKitNetworkPr")),
  };
}

function statusMb(proc: Proc, field: "VmHWM" | "VmRSS"): number {
  const status = readFileSync(`/proc/${proc.pid}/status`, "utf8");
  return Number(new RegExp(`${field}:\\s+(\\d+) kB`).exec(status)![1]) / 1024;
}

/** Peak resident memory in MB since the last reset. */
const peakMb = (proc: Proc) => statusMb(proc, "VmHWM");

function resetPeak(proc: Proc): void {
  writeFileSync(`/proc/${proc.pid}/clear_refs`, "5");
}

async function uploadOnce(driver: WebDriver, path: string, beforeSave: () => void): Promise<number> {
  await driver.executeScript(`location.hash = "#/send/new?type=1"`);
  await driver.wait(until.elementLocated(By.xpath(`//h1[normalize-space(.)="New file Send"]`)), WAIT_MS);
  // The file is picked from disk, as the user's choice would be: the page's
  // chooser is answered through its input element by the driver, with the
  // file's path, so the page holds a File read from disk.
  await driver.executeScript(
    `const click = HTMLInputElement.prototype.click;
     HTMLInputElement.prototype.click = function () {
       HTMLInputElement.prototype.click = click;
       this.id = "bench-file";
     };`,
  );
  await (await driver.findElement(By.xpath(`//button[normalize-space(.)="Choose file"]`))).click();
  await (await driver.findElement(By.id("bench-file"))).sendKeys(path);
  await driver.wait(until.elementLocated(By.xpath(`//*[normalize-space(.)="${basename(path)}"]`)), WAIT_MS);
  beforeSave();
  const started = performance.now();
  await (await driver.findElement(By.css('button[type="submit"][form="send-form"]'))).click();
  const outcome = await driver.wait(
    async () =>
      driver.executeScript<string | null>(
        `const text = document.body.innerText;
         if (text.includes("Send created and link copied") || text.includes("Send created")) return "ok";
         const alert = document.querySelector('[role="alert"]');
         return alert ? "error: " + alert.innerText : null;`,
      ),
    UPLOAD_WAIT_MS,
  );
  const seconds = (performance.now() - started) / 1000;
  if (outcome !== "ok") throw new Error(outcome ?? "no outcome");
  return seconds;
}

/** A file of random bytes on disk, written a piece at a time. */
function randomFile(path: string, bytes: number): string {
  const fd = openSync(path, "w");
  try {
    for (let at = 0; at < bytes; at += 8 * MB) writeSync(fd, randomBytes(Math.min(8 * MB, bytes - at)));
  } finally {
    closeSync(fd);
  }
  return path;
}

async function main(): Promise<void> {
  const sizes = SIZES.length > 0 ? SIZES : [100, 500];
  const server = await startTestServer();
  const fixture = await vaultFixture();
  const secrets = await startSecretService();
  const harness = await startHarness(secrets.env);
  const rows: string[] = [];
  try {
    for (const sizeMb of sizes) {
      server.control.reset();
      await server.control.seed(fixture);
      const driver = await openApp(harness, server.url);
      await logInThroughScreens(driver, EMAIL, PASSWORD);
      const procs = windowProcesses();
      const all = [procs.host, ...procs.web, ...procs.network];
      let atStart: number[] = [];
      let line: string;
      const dir = mkdtempSync(join(tmpdir(), "quillock-send-"));
      try {
        const path = randomFile(join(dir, "bench.bin"), sizeMb * MB);
        const seconds = await uploadOnce(driver, path, () => {
          all.forEach(resetPeak);
          atStart = [procs.host, procs.web, procs.network].map((list) =>
            (Array.isArray(list) ? list : [list]).reduce((n, p) => n + statusMb(p, "VmRSS"), 0),
          );
        });
        const sum = (list: typeof procs.web) => list.reduce((n, p) => n + peakMb(p), 0);
        const reference = opensslEncryptAndMacMs(sizeMb * MB);
        const beside =
          reference === null
            ? "openssl not found"
            : `openssl ${(reference / 1000).toFixed(2)} s, ${((seconds * 1000) / reference).toFixed(1)}×`;
        line =
          `${String(sizeMb).padStart(4)} MB  ${seconds.toFixed(1).padStart(6)} s (${beside})  ` +
          `host ${peakMb(procs.host).toFixed(0).padStart(5)} MB  web content ${sum(procs.web).toFixed(0).padStart(5)} MB  ` +
          `network ${sum(procs.network).toFixed(0).padStart(5)} MB  (resident at the start of the save: ${atStart.map((n) => n.toFixed(0)).join("/")} MB;` +
          ` web content peak above it ${((sum(procs.web) - atStart[1]) / sizeMb).toFixed(2)}× the file)`;
      } catch (error) {
        line = `${String(sizeMb).padStart(4)} MB  failed: ${(error as Error).message.split("\n")[0]}  host peak ${peakMb(procs.host).toFixed(0)} MB`;
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
      console.log(line);
      rows.push(line);
      await driver.quit().catch(() => {});
    }
  } finally {
    await harness.stop();
    await secrets.stop();
    await server.close();
  }
  console.log("\nFile Send upload (peak resident memory during the save):\n" + rows.join("\n"));
}

await main();
