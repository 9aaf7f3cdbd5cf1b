// exec → login screen painted, as the screen shows it: Quillock is started
// as a user starts it (no WebDriver, no automation) under its own Xvfb, and
// the root window's pixels are read over and over until the window settles.
// The login counts as painted at the first read that matches the settled
// screen (a blinking caret aside). Printed with the machine's load:
//  - the first start of a new profile and warm starts of the same profile
//    (Mesa's shader cache left where a desktop keeps it, in the profile);
//  - when the web process started (to 10 ms) and when the window first shows anything at all;
//  - RSS and PSS of each process, the login screen idle.
// Needs a build (scripts/build). Run: npx tsx bench/window_start.bench.ts [warm runs]   (default 5);
// extra environment (for instance WEBKIT_DISABLE_COMPOSITING_MODE=1) is handed to Quillock.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { BINARY, startSecretService } from "../e2e/harness";
import { describeMemory, memoryOf } from "./processMemory";
import { differingPixels, openXScreen, type XScreen } from "./xScreen";

const WATCH_MS = 5_000;
// A caret blinking in a focused field changes a few dozen pixels; a screen still on its way changes thousands.
const SETTLED_PIXELS = 400;

const fmt = (ms: number) => `${Math.round(ms).toLocaleString("en-US")} ms`;
const load = () =>
  `load ${loadavg()
    .map((l) => l.toFixed(2))
    .join(" ")} on ${cpus().length} cores`;

async function startXvfb(): Promise<{ display: string; proc: ChildProcess }> {
  const proc = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const display = await new Promise<string>((ok, fail) => {
    let text = "";
    (proc.stdio[3] as NodeJS.ReadableStream).on("data", (chunk) => {
      text += chunk.toString();
      if (text.includes("\n")) ok(":" + text.trim());
    });
    proc.once("exit", (code) => fail(new Error(`Xvfb exited with ${code}`)));
  });
  return { display, proc };
}

function newProfile(): { home: string; env: NodeJS.ProcessEnv } {
  const home = mkdtempSync(join(tmpdir(), "quillock-start-"));
  for (const dir of ["data", "cache", "config"]) mkdirSync(join(home, dir));
  return {
    home,
    env: { HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_CACHE_HOME: join(home, "cache"), XDG_CONFIG_HOME: join(home, "config") },
  };
}

interface StartFigures {
  webProcess: number;
  firstChange: number;
  painted: number;
}

/** Start of a process in ms since boot (the kernel counts in ticks of 10 ms). */
function startedAt(pid: number): number {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]) * 10;
}

/** The web process Quillock started, found by its parent. */
function webProcessOf(pid: number): number | null {
  for (const name of readdirSync("/proc").filter((entry) => /^\d+$/.test(entry))) {
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const comm = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent === pid && comm === "WebKitWebProces") return Number(name);
    } catch {
      // ended meanwhile
    }
  }
  return null;
}

/** Starts Quillock, watches the screen for WATCH_MS, and leaves it running for the memory reading. */
async function watchStart(screen: XScreen, env: NodeJS.ProcessEnv): Promise<{ figures: StartFigures; proc: ChildProcess }> {
  const blank = await screen.grab();
  const frames: { at: number; pixels: Buffer }[] = [];
  let last = blank;
  const start = performance.now();
  const proc = spawn(BINARY, [], { env, stdio: "ignore" });
  const programStart = startedAt(proc.pid!);
  let webStart: number | null = null;
  while (performance.now() - start < WATCH_MS) {
    if (proc.exitCode !== null || proc.signalCode !== null) throw new Error(`Quillock ended at once (${proc.exitCode ?? proc.signalCode})`);
    if (webStart === null) {
      const web = webProcessOf(proc.pid!);
      if (web !== null) webStart = startedAt(web);
    }
    const pixels = await screen.grab();
    const at = performance.now() - start;
    if (!pixels.equals(last)) frames.push({ at, pixels });
    last = pixels;
  }
  if (frames.length === 0) throw new Error("the window never showed");
  const settled = frames[frames.length - 1].pixels;
  const painted = frames.find((frame) => differingPixels(frame.pixels, settled) <= SETTLED_PIXELS)!;
  const webProcess = webStart === null ? Number.NaN : webStart - programStart;
  return { figures: { webProcess, firstChange: frames[0].at, painted: painted.at }, proc };
}

async function stop(proc: ChildProcess): Promise<void> {
  if (proc.exitCode !== null || proc.signalCode !== null) return;
  const exited = new Promise((done) => proc.once("exit", done));
  proc.kill();
  await Promise.race([exited, new Promise((done) => setTimeout(done, 3_000))]);
  // The web view's processes end with their program; give them a moment.
  await new Promise((done) => setTimeout(done, 300));
}

const warmRuns = Number(process.argv[2] ?? 5) || 5;
console.log(`== exec → login painted, seen on the screen (no WebDriver) == ${load()}`);
const xvfb = await startXvfb();
const secrets = await startSecretService();
const screen = await openXScreen(xvfb.display);
const profile = newProfile();
const env: NodeJS.ProcessEnv = {
  ...process.env,
  ...secrets.env,
  ...profile.env,
  DISPLAY: xvfb.display,
};
try {
  const warm: StartFigures[] = [];
  for (let run = 0; run <= warmRuns; run++) {
    const { figures, proc } = await watchStart(screen, env);
    const label = run === 0 ? "new profile" : `warm ${run}`;
    console.log(
      `${label}: web process started ${fmt(figures.webProcess)}, first pixels ${fmt(figures.firstChange)}, login painted ${fmt(figures.painted)}`,
    );
    if (run > 0) warm.push(figures);
    if (run === warmRuns) console.log(`login screen idle: ${describeMemory(memoryOf(profile.home))}`);
    await stop(proc);
  }
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  console.log(
    `warm median: web process started ${fmt(median(warm.map((f) => f.webProcess)))}, first pixels ${fmt(median(warm.map((f) => f.firstChange)))}, login painted ${fmt(median(warm.map((f) => f.painted)))} (${warm
      .map((f) => Math.round(f.painted))
      .join(", ")})`,
  );
} finally {
  screen.close();
  await secrets.stop();
  xvfb.proc.kill();
  rmSync(profile.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
console.log(`done; ${load()}`);
process.exit(0);
