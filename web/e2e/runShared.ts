// What the test files of one end-to-end run share while they run side by
// side, each in its own process: the builds made for the run, and the locks
// that let one file at a time hold a resource that cannot be had twice.
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { inject } from "vitest";

export const BUILD_DIR = resolve(import.meta.dirname, "../../build");

declare module "vitest" {
  export interface ProvidedContext {
    /** Names this run, so a build made for an earlier run is made again. */
    e2eRun: string;
    /** The loopback port of the range service that this run's end-to-end build asks. */
    rangePort: number;
  }
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return (error as NodeJS.ErrnoException).code === "EPERM";
  }
}

function holder(lock: string): number | null {
  try {
    return Number(readFileSync(join(lock, "pid"), "utf8")) || null;
  } catch {
    return null;
  }
}

/**
 * Takes the lock of that name among the run's processes, waiting while
 * another holds it; resolves to its release. A folder is made or not in one
 * step, so two processes never both take it; a holder that died leaves it
 * to the next.
 */
export async function takeLock(name: string): Promise<() => void> {
  const lock = join(BUILD_DIR, "e2e-locks", name);
  mkdirSync(join(BUILD_DIR, "e2e-locks"), { recursive: true });
  for (;;) {
    try {
      mkdirSync(lock);
      writeFileSync(join(lock, "pid"), String(process.pid));
      return () => rmSync(lock, { recursive: true, force: true });
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== "EEXIST") throw error;
    }
    const pid = holder(lock);
    // A folder without its pid yet is being taken this moment.
    if (pid !== null && !alive(pid)) rmSync(lock, { recursive: true, force: true });
    else await sleep(200);
  }
}

/**
 * Makes a build once per run, by whichever file asks first, while the others
 * that need it wait; a file that needs no build waits for none. The builds
 * take turns, as they share one build folder.
 */
export async function buildOnce(name: string, build: () => Promise<void>): Promise<void> {
  const stamp = join(BUILD_DIR, `e2e-${name}.run`);
  const made = () => {
    try {
      return readFileSync(stamp, "utf8") === inject("e2eRun");
    } catch {
      return false;
    }
  };
  if (made()) return;
  const release = await takeLock("build");
  try {
    if (made()) return;
    await build();
    writeFileSync(stamp, inject("e2eRun"));
  } finally {
    release();
  }
}
