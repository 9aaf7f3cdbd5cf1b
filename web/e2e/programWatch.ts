// Watches the program a WebDriver session started. The program ends when its
// session is quit; ending at any other moment, or a page that the driver
// reports as crashed, is a death, and a test in which one happened fails on
// it, with no retry (see `windowTest.ts`).
import { readdirSync, readFileSync, readlinkSync } from "node:fs";
import type { WebDriver } from "selenium-webdriver";

const POLL_MS = 100;
// WebKitWebDriver's words when the page's process died or stopped answering.
export const PAGE_CRASH = /page crash or hang/;
// How a death is worded in the test's failure; the retry rule of
// vitest.e2e.config.ts does not retry a failure that says it.
export const DIED = "the program died";

// /proc/<pid>/stat: "pid (name) state ppid …", where the name may hold spaces and brackets.
function stat(pid: number): { name: string; state: string; parent: number } | null {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, "utf8");
    const close = text.lastIndexOf(")");
    const [state, parent] = text.slice(close + 2).split(" ");
    return { name: text.slice(text.indexOf("(") + 1, close), state, parent: Number(parent) };
  } catch {
    return null; // gone
  }
}

export const running = (pid: number) => (stat(pid)?.state ?? "Z") !== "Z";

/** The running processes whose parent is `parent`, with their short names (the first 15 bytes). */
export function childProcesses(parent: number): { pid: number; name: string }[] {
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .flatMap((entry) => {
      const seen = stat(Number(entry));
      return seen && seen.parent === parent && seen.state !== "Z" ? [{ pid: Number(entry), name: seen.name }] : [];
    });
}

/** The process of `binary` that the driver (pid `driverPid`) started, if there is one now. */
function programOf(driverPid: number, binary: string): number | null {
  for (const { pid } of childProcesses(driverPid)) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) === binary) return pid;
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return null;
}

export interface ProgramWatch {
  /** Every death seen since the last call, worded for a failure; asks the open session first, so a crash nobody asked about shows. */
  takeDeaths(): Promise<string[]>;
  /** Watches the program of a session that has just started; its process id. */
  watch(driver: WebDriver, driverPid: number, binary: string): Promise<number>;
  /** The open session's program is about to be ended by the test itself: that end is no death. */
  endingOnPurpose(): void;
  stop(): void;
}

// One session's program; it dies at most once.
interface Session {
  driver: WebDriver;
  pid: number;
  binary: string;
  started: number;
  quitting: boolean;
  dead: boolean;
}

export function programWatch(): ProgramWatch {
  const deaths: string[] = [];
  const timers = new Set<NodeJS.Timeout>();
  let open: Session | undefined;
  const die = (session: Session, what: string) => {
    if (session.quitting || session.dead) return;
    session.dead = true;
    deaths.push(`${DIED}: ${what}`);
    // The driver has given up the session, so nothing else ends its program, which would hold the profile.
    try {
      process.kill(session.pid, "SIGKILL");
    } catch {
      // already gone
    }
  };
  const checkProcess = (session: Session) => {
    if (running(session.pid)) return;
    const after = ((Date.now() - session.started) / 1000).toFixed(1);
    die(session, `process ${session.pid} (${session.binary}) ended ${after} s after it started, while its session was open`);
  };
  return {
    async takeDeaths() {
      if (open) checkProcess(open);
      // Any answer will do; only a crash is noted (by execute, below).
      if (open && !open.quitting && !open.dead) await open.driver.getTitle().catch(() => {});
      return deaths.splice(0);
    },
    async watch(driver, driverPid, binary) {
      let pid: number | null = null;
      for (let i = 0; i < 50 && pid === null; i++) {
        pid = programOf(driverPid, binary);
        if (pid === null) await new Promise((done) => setTimeout(done, POLL_MS));
      }
      if (pid === null) throw new Error(`the program ${binary} that the driver started was not found`);
      const session: Session = { driver, pid, binary, started: Date.now(), quitting: false, dead: false };
      const quit = driver.quit.bind(driver);
      driver.quit = async () => {
        session.quitting = true;
        return quit();
      };
      // Every command goes through execute: a crashed page fails it, whatever the caller does with the failure.
      const execute = driver.execute.bind(driver);
      driver.execute = async (...args: Parameters<WebDriver["execute"]>) => {
        try {
          return await execute(...args);
        } catch (error) {
          const message = String((error as Error)?.message);
          if (PAGE_CRASH.test(message)) die(session, `the driver says: ${message}`);
          throw error;
        }
      };
      open = session;
      const timer = setInterval(() => {
        checkProcess(session);
        if (session.dead || session.quitting) {
          clearInterval(timer);
          timers.delete(timer);
        }
      }, POLL_MS);
      timer.unref();
      timers.add(timer);
      return pid;
    },
    endingOnPurpose() {
      if (open) open.quitting = true;
    },
    stop() {
      for (const timer of timers) clearInterval(timer);
      timers.clear();
    },
  };
}
