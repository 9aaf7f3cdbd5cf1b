// Drives the real quillock binary under Xvfb through WebKitWebDriver, with a
// throw-away home so no run touches the developer's own profile.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync, mkdirSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { Builder, Capabilities, error as driverError, type WebDriver } from "selenium-webdriver";
import { Command, Name } from "selenium-webdriver/lib/command.js";
import { childProcesses, programWatch, running } from "./programWatch";

export const BINARY = resolve(import.meta.dirname, "../../build/quillock");

/** A port of the loopback address free at this moment. */
export async function freePort(host = "127.0.0.1"): Promise<number> {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, host, () => {
      const { port } = server.address() as { port: number };
      server.close(() => ok(port));
    });
  });
}

async function startXvfb(): Promise<{ display: string; proc: ChildProcess }> {
  const proc = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const display = await new Promise<string>((ok, fail) => {
    let text = "";
    const pipe = proc.stdio[3] as NodeJS.ReadableStream;
    pipe.on("data", (chunk) => {
      text += chunk.toString();
      if (text.includes("\n")) ok(":" + text.trim());
    });
    proc.once("exit", (code) => fail(new Error(`Xvfb exited with ${code}`)));
  });
  return { display, proc };
}

// Files run side by side, and a port found free may be taken before the
// driver listens on it. Each driver listens on an address of its own in the
// loopback range (all of 127.0.0.0/8 is this machine), so no other file's
// driver answers in its place; one that could not listen exits, and another
// port is tried.
async function startDriver(env: NodeJS.ProcessEnv): Promise<{ url: string; proc: ChildProcess }> {
  const octet = () => 1 + Math.floor(Math.random() * 254);
  const host = `127.${octet()}.${octet()}.${octet()}`;
  for (let attempt = 0; attempt < 5; attempt++) {
    const port = await freePort(host);
    const url = `http://${host}:${port}`;
    const proc = spawn("WebKitWebDriver", [`--host=${host}`, `--port=${port}`], { env, stdio: "ignore" });
    for (let i = 0; i < 100 && proc.exitCode === null; i++) {
      try {
        if ((await fetch(url + "/status")).ok) return { url, proc };
      } catch {
        // not listening yet
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    proc.kill();
  }
  throw new Error("WebKitWebDriver did not start");
}

// Ends the processes and waits for them (a second at most each).
async function stopAll(processes: ChildProcess[]): Promise<void> {
  await Promise.all(
    processes.map(
      (proc) =>
        new Promise<void>((done) => {
          if (proc.exitCode !== null || proc.signalCode !== null) return done();
          const timer = setTimeout(done, 1000);
          proc.once("exit", () => {
            clearTimeout(timer);
            done();
          });
          proc.kill();
        }),
    ),
  );
}

// A program of the session that is still on its way out may write into the
// folder while it is removed. What is left then is only a temporary folder.
function removeHome(home: string): void {
  try {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch (error) {
    console.warn(`could not remove ${home}: ${(error as Error).message}`);
  }
}

export interface Harness {
  home: string;
  display: string;
  env: NodeJS.ProcessEnv;
  // Starts Quillock (or another build of it) in a new session; the session ends with `driver.quit()`.
  launch(binary?: string): Promise<WebDriver>;
  /** The session launched last, if any (it may have ended). */
  session(): WebDriver | undefined;
  /** The process id of the program the last session started. */
  program(): number | undefined;
  /** Every death of a program this desktop's sessions started, since the last call. */
  takeDeaths(): Promise<string[]>;
  /**
   * The kill (SIGKILL) of the last session's program, as a crash would end
   * it, and the end of its session: its own process, whose web processes then
   * end on their own, or all of them at once. The processes are found now, so
   * that the kill itself loses no time.
   */
  killer(which: "program" | "all"): () => Promise<void>;
  /** The program of the open session is about to end of itself (its window closes); its end is then no death. */
  expectEnd(): void;
  stop(): Promise<void>;
}

const RENEWAL_WAIT_MS = 20_000;

/**
 * A lock or a log-out replaces the window's web view with a new one (its page
 * in a new process), which the driver knows as a new window: a command that
 * failed because the window it ran in closed switches to the window there is
 * now and runs again. Any other failure stands, and the program's death is
 * seen by its watch whatever this does.
 */
function followRenewedPage(driver: WebDriver): void {
  const execute = driver.execute.bind(driver);
  let shown: string | null = null;
  const handles = async () => (await execute(new Command(Name.GET_WINDOW_HANDLES))) as unknown as string[];
  const switchTo = async (handle: string) => {
    await execute(new Command(Name.SWITCH_TO_WINDOW).setParameter("name", handle).setParameter("handle", handle));
    shown = handle;
  };
  driver.execute = async (...args: Parameters<WebDriver["execute"]>) => {
    shown ??= (await handles())[0] ?? null;
    try {
      return await execute(...args);
    } catch (error) {
      if (error instanceof driverError.NoSuchSessionError) throw error;
      const until = Date.now() + RENEWAL_WAIT_MS;
      let now = await handles();
      if (shown !== null && now.includes(shown)) throw error;
      // The old window may still be listed while it closes, the new one not yet.
      while (now.length !== 1 || now[0] === shown) {
        if (Date.now() > until) throw error;
        await new Promise((done) => setTimeout(done, 50));
        now = await handles();
      }
      await switchTo(now[0]);
      return execute(...args);
    }
  };
}

export async function startHarness(extraEnv: NodeJS.ProcessEnv = {}): Promise<Harness> {
  const home = mkdtempSync(join(tmpdir(), "quillock-e2e-"));
  for (const dir of ["data", "cache", "config"]) mkdirSync(join(home, dir), { recursive: true });
  const xvfb = await startXvfb();
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    DISPLAY: xvfb.display,
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_CONFIG_HOME: join(home, "config"),
    // No session bus unless the test brings one: without this GLib would start
    // one through X11, and a keyring there would put its prompt over the window.
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(home, "no-session-bus")}`,
    // The web view's processes can still be writing Mesa's shader cache as they
    // exit, while the home is removed; the tests do not need it.
    MESA_SHADER_CACHE_DISABLE: "true",
    ...extraEnv,
  };
  const { url, proc: driverProc } = await startDriver(env);

  const sessions: WebDriver[] = [];
  const programs = programWatch();
  let program: number | undefined;
  return {
    home,
    display: xvfb.display,
    env,
    async launch(binary = BINARY) {
      // WebKitWebDriver runs one session at a time: end any a failed test left.
      while (sessions.length > 0)
        await sessions
          .pop()!
          .quit()
          .catch(() => {});
      const caps = new Capabilities({
        browserName: "Quillock",
        "webkitgtk:browserOptions": { binary, args: ["--automation"] },
      });
      const driver = await new Builder().usingServer(url).withCapabilities(caps).build();
      sessions.push(driver);
      program = await programs.watch(driver, driverProc.pid!, binary);
      followRenewedPage(driver);
      await driver.wait(async () => (await driver.executeScript("return document.readyState")) === "complete", 20_000);
      return driver;
    },
    session() {
      return sessions.at(-1);
    },
    program: () => program,
    takeDeaths: programs.takeDeaths,
    killer(which) {
      const driver = sessions.at(-1);
      const tree = program === undefined ? [] : [program];
      for (let i = 0; i < tree.length; i++) tree.push(...childProcesses(tree[i]).map((child) => child.pid));
      return async () => {
        if (!driver || sessions.at(-1) !== driver) throw new Error("the session to kill has ended");
        sessions.pop();
        programs.endingOnPurpose();
        for (const pid of which === "all" ? tree : tree.slice(0, 1)) {
          try {
            process.kill(pid, "SIGKILL");
          } catch {
            // gone already
          }
        }
        const ended = async () => {
          for (const until = Date.now() + 10_000; tree.some(running) && Date.now() < until;)
            await new Promise((done) => setTimeout(done, 20));
          return !tree.some(running);
        };
        // Web processes that outlive their program for long are ended too, so that the next start finds the profile free.
        if (!(await ended())) for (const pid of tree.filter(running)) process.kill(pid, "SIGKILL");
        if (!(await ended())) throw new Error(`processes ${tree.filter(running).join(", ")} did not end after their kill`);
        await Promise.race([driver.quit().catch(() => {}), new Promise((done) => setTimeout(done, 10_000))]);
      };
    },
    expectEnd: programs.endingOnPurpose,
    async stop() {
      for (const s of sessions) await s.quit().catch(() => {});
      programs.stop();
      await stopAll([driverProc, xvfb.proc]);
      removeHome(home);
    },
  };
}

/**
 * The driver's screenshot waits for the page's next presented frame. Without
 * compositing (the host's choice under software rendering) a page with
 * nothing left to paint presents none, and the wait never ends; so a
 * transparent pixel keeps changing meanwhile: a repaint that leaves every
 * pixel as it was.
 */
export async function screenshot(page: WebDriver): Promise<string> {
  await page.executeScript(`
    const dot = document.createElement("div");
    dot.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;background:rgba(0,0,0,0)";
    document.documentElement.append(dot);
    let odd = false;
    const timer = setInterval(() => (dot.style.backgroundColor = (odd = !odd) ? "rgba(255,255,255,0)" : "rgba(0,0,0,0)"), 50);
    window.__qkRepaint = () => (clearInterval(timer), dot.remove());`);
  try {
    return await page.takeScreenshot();
  } finally {
    await page.executeScript("window.__qkRepaint()");
  }
}

// Runs an async page function and returns what it resolves to, or
// "error: <text>" when it rejects.
export async function inPage<T>(driver: WebDriver, body: string): Promise<T | string> {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     (async () => { ${body} })().then(done, (e) => done("error: " + (e && e.message !== undefined ? e.message : e)));`,
  );
}

export interface SecretService {
  /** DBUS_SESSION_BUS_ADDRESS of a session bus whose Secret Service is unlocked; give it to `startHarness`. */
  env: NodeJS.ProcessEnv;
  stop(): Promise<void>;
}

/**
 * A private session bus with an unlocked keyring on it, in a throw-away
 * folder, so the host can keep its protection key as on a desktop: without
 * one the page's stored secrets cannot be protected and every start forgets
 * the tokens.
 */
export async function startSecretService(): Promise<SecretService> {
  const home = mkdtempSync(join(tmpdir(), "quillock-keyring-"));
  const runtime = join(home, "run");
  mkdirSync(runtime, { mode: 0o700 });
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"] });
  const address = await new Promise<string>((ok, fail) => {
    let text = "";
    bus.stdout!.on("data", (chunk) => {
      text += chunk.toString();
      if (text.includes("\n")) ok(text.split("\n")[0].trim());
    });
    bus.once("exit", (code) => fail(new Error(`dbus-daemon exited with ${code}`)));
  });
  const env: NodeJS.ProcessEnv = { DBUS_SESSION_BUS_ADDRESS: address };
  const keyring = spawn("gnome-keyring-daemon", ["--unlock", "--components=secrets", "--foreground"], {
    env: { ...process.env, ...env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_RUNTIME_DIR: runtime },
    stdio: ["pipe", "ignore", "ignore"],
  });
  // --unlock reads the keyring's password from standard input and creates the login keyring with it.
  keyring.stdin!.end("e2e");
  for (let i = 0; i < 100; i++) {
    const owned = await new Promise<boolean>((ok) => {
      const probe = spawn(
        "dbus-send",
        [
          "--session",
          "--print-reply",
          "--dest=org.freedesktop.DBus",
          "/org/freedesktop/DBus",
          "org.freedesktop.DBus.NameHasOwner",
          "string:org.freedesktop.secrets",
        ],
        { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "ignore"] },
      );
      let reply = "";
      probe.stdout!.on("data", (chunk) => (reply += chunk.toString()));
      probe.once("exit", () => ok(reply.includes("boolean true")));
    });
    if (owned) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  return {
    env,
    async stop() {
      await stopAll([keyring, bus]);
      removeHome(home);
    },
  };
}
