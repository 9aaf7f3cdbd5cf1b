// Each platform service through the page's host bindings, in the real
// window; opener calls are recorded by a desktop handler of our own.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { chmodSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync, existsSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import type { WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { inPage } from "./harness";
import { pageBundle } from "./pageBundle";
import { windowTest } from "./windowTest";

const run = promisify(execFile);
const BINDINGS = resolve(import.meta.dirname, "../host_bindings");

const r = windowTest({ server: false, keyring: false });
let openedFile: string;
let bindingsCode: string;
let server: Server;
let serverUrl: string;

// Routes http, https, mailto and tel to a script that appends each address
// to a file: the opener goes through the desktop's default handlers.
function installRecorder(home: string): string {
  const file = join(home, "opened.txt");
  const script = join(home, "record-url.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${file}'\n`);
  chmodSync(script, 0o755);
  const schemes = ["http", "https", "mailto", "tel"].map((s) => `x-scheme-handler/${s}`);
  mkdirSync(join(home, "data", "applications"), { recursive: true });
  writeFileSync(
    join(home, "data", "applications", "quillock-test-recorder.desktop"),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\nNoDisplay=true\nMimeType=${schemes.join(";")};\n`,
  );
  writeFileSync(
    join(home, "config", "mimeapps.list"),
    `[Default Applications]\n${schemes.map((s) => `${s}=quillock-test-recorder.desktop`).join("\n")}\n`,
  );
  return file;
}

function opened(): string[] {
  return existsSync(openedFile) ? readFileSync(openedFile, "utf8").split("\n").filter(Boolean) : [];
}

// Each handler runs in its own process; wait until the wanted addresses are in.
async function waitForOpened(...urls: string[]): Promise<string[]> {
  for (let i = 0; i < 200 && !urls.every((u) => opened().includes(u)); i++) await new Promise((r) => setTimeout(r, 50));
  return opened();
}

async function launchWithBindings(): Promise<WebDriver> {
  const driver = await r.harness.launch();
  await driver.executeScript(bindingsCode);
  return driver;
}

async function visibleWindows(): Promise<string[]> {
  try {
    return (await r.x.xdotool("search", "--onlyvisible", "--name", "")).split("\n").filter(Boolean);
  } catch {
    return []; // xdotool exits non-zero when nothing matches
  }
}

// Waits for a window that was not visible before (a box the host opened).
async function waitForNewWindow(before: string[]): Promise<string | undefined> {
  for (let i = 0; i < 200; i++) {
    const fresh = (await visibleWindows()).filter((id) => !before.includes(id));
    if (fresh.length > 0) return fresh[0];
    await new Promise((r) => setTimeout(r, 50));
  }
  return undefined;
}

beforeAll(async () => {
  openedFile = installRecorder(r.harness.home);
  // The binding modules on `window.__bindings`, so the test calls exactly the code the front-end loads.
  const modules = ["clipboard", "dialog", "fs", "http", "opener", "os"].map((m) => [m, join(BINDINGS, m)]);
  bindingsCode = await pageBundle(r.harness.home, "__bindings", Object.fromEntries(modules));
  server = createServer((req, res) => {
    const parts: Buffer[] = [];
    req.on("data", (c: Buffer) => parts.push(c));
    req.on("end", () => {
      const body = Buffer.concat(parts);
      res.writeHead(200, { "Content-Type": "application/json", "X-Seen-Type": req.headers["content-type"] ?? "" });
      res.end(
        JSON.stringify({
          method: req.method,
          agent: req.headers["user-agent"],
          device: req.headers["device-type"],
          size: body.length,
          text: body.toString("latin1"),
        }),
      );
    });
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  serverUrl = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
});

afterAll(async () => {
  server?.close();
});

beforeEach(() => {
  rmSync(openedFile, { force: true });
});

describe("the platform services through the page's bindings", () => {
  it("http: a request and its answer round-trip through the host", async () => {
    const driver = await launchWithBindings();
    const result = (await inPage<Record<string, unknown>>(
      driver,
      `const { http } = window.__bindings;
       const form = new FormData();
       form.set("file", new Blob([new Uint8Array([0, 1, 2, 255])]), "a.bin");
       const response = await http.fetch(${JSON.stringify(serverUrl)} + "/upload", { method: "POST", headers: { "Device-Type": "8" }, body: form });
       const answer = await response.json();
       return { status: response.status, ok: response.ok, type: response.headers.get("x-seen-type"), method: answer.method,
                agent: answer.agent, device: answer.device, multipart: answer.text.includes("\\u0000\\u0001\\u0002\\u00ff") };`,
    )) as Record<string, unknown>;
    expect(result).toMatchObject({ status: 200, ok: true, method: "POST", device: "8", multipart: true });
    expect(result.type).toMatch(/^multipart\/form-data; ?boundary=/);
    expect(result.agent).toMatch(/^quillock-http\//);

    const refused = await inPage<string>(
      driver,
      `return await window.__bindings.http.fetch("ftp://127.0.0.1/file").then(() => "sent", (e) => e.message);`,
    );
    expect(refused).toBe("url not allowed on the configured scope: ftp://127.0.0.1/file");
    await driver.quit();
  });

  it("clipboard: a copy reads back, carries the password-manager hint, and clear leaves another program's copy alone", async () => {
    const driver = await launchWithBindings();
    const copied = await inPage<string>(
      driver,
      `const { clipboard } = window.__bindings;
       await clipboard.writeText("correct horse ✓");
       return await clipboard.readText();`,
    );
    expect(copied).toBe("correct horse ✓");
    const xclip = (...args: string[]) => run("xclip", ["-selection", "clipboard", ...args], { env: r.harness.env }).then((r) => r.stdout);
    expect((await xclip("-t", "TARGETS", "-o")).split("\n")).toContain("x-kde-passwordManagerHint");
    expect(await xclip("-t", "x-kde-passwordManagerHint", "-o")).toBe("secret");
    expect(await xclip("-o")).toBe("correct horse ✓");

    // Our own copy is cleared, also one that the clipboard reads back otherwise (line ends as LF, cut at the NUL).
    const cleared = await inPage<string[]>(
      driver,
      `const { clipboard } = window.__bindings;
       const none = (e) => "none: " + e.message;
       await clipboard.clear("correct horse ✓");
       const first = await clipboard.readText().catch(none);
       await clipboard.writeText("a\\r\\nb\\0c");
       const readBack = await clipboard.readText();
       await clipboard.clear("a\\r\\nb\\0c");
       return [first, readBack, await clipboard.readText().catch(none)];`,
    );
    expect(cleared).toEqual(["none: the clipboard holds no text", "a\nb", "none: the clipboard holds no text"]);

    // Another program's copy is not.
    await inPage(driver, `await window.__bindings.clipboard.writeText("ours");`);
    const other: ChildProcess = spawn("xclip", ["-selection", "clipboard", "-i", "-quiet"], {
      env: r.harness.env,
      stdio: ["pipe", "ignore", "ignore"],
    });
    other.stdin!.end("theirs");
    let now = "";
    for (let i = 0; i < 200 && now !== "theirs"; i++) {
      now = await inPage<string>(driver, `return await window.__bindings.clipboard.readText();`);
      if (now !== "theirs") await new Promise((r) => setTimeout(r, 50));
    }
    expect(now).toBe("theirs");
    const after = await inPage<string>(
      driver,
      `const { clipboard } = window.__bindings; await clipboard.clear("ours"); return await clipboard.readText();`,
    );
    expect(after).toBe("theirs");
    other.kill();
    await driver.quit();
  });

  it("opener: an address goes to the desktop's handler; other schemes are refused", async () => {
    const driver = await launchWithBindings();
    const answers = await inPage<string[]>(
      driver,
      `const { opener } = window.__bindings;
       const tryOpen = (url) => opener.openUrl(url).then(() => "opened", (e) => e.message);
       return [await tryOpen("file:///etc/passwd"), await tryOpen("javascript:alert(1)"), await tryOpen("HTTPS://vault.invalid/Path?q=1")];`,
    );
    expect(answers).toEqual(["Not allowed to open url file:///etc/passwd", "Not allowed to open url javascript:alert(1)", "opened"]);
    expect(await waitForOpened("https://vault.invalid/Path?q=1")).toEqual(["https://vault.invalid/Path?q=1"]);
    await driver.quit();
  });

  it("dialog and fs: a save to the chosen path writes the bytes with mode 0600; a cancel gives null", async () => {
    const driver = await launchWithBindings();
    const folder = join(r.harness.home, "exports");
    mkdirSync(folder, { recursive: true });
    const target = join(folder, "quillock export.json");

    await driver.executeScript(
      `window.__save = window.__bindings.dialog.save({ defaultPath: "quillock_export.json" }).then((p) => ({ path: p }), (e) => ({ error: String(e) }));`,
    );
    await r.x.answerSaveDialog({ path: target });
    const chosen = await inPage<{ path?: string; error?: string }>(driver, `return await window.__save;`);
    expect(chosen).toEqual({ path: target });

    const written = await inPage<string>(
      driver,
      `const bytes = new Uint8Array(70000).map((_, i) => (i * 13) & 255);
       await window.__bindings.fs.writeFile(${JSON.stringify(target)}, bytes);
       return "written";`,
    );
    expect(written).toBe("written");
    const bytes = readFileSync(target);
    expect(bytes.length).toBe(70000);
    expect(bytes.every((b, i) => b === ((i * 13) & 255))).toBe(true);
    expect(statSync(target).mode & 0o777).toBe(0o600);

    await driver.executeScript(`window.__save = window.__bindings.dialog.save({ defaultPath: "other.json" });`);
    await r.x.answerSaveDialog("cancel");
    expect(await inPage(driver, `return await window.__save;`)).toBeNull();

    // Choosing the existing file asks first (GTK's box is titled with the
    // program name); the answer waits for "Replace".
    await driver.executeScript(
      `window.__settled = false; window.__save = window.__bindings.dialog.save({ defaultPath: "again.json" }).finally(() => { window.__settled = true; });`,
    );
    const withChooser = (await r.x.xdotool("search", "--sync", "--onlyvisible", "--name", "^Save File$"), await visibleWindows());
    await r.x.answerSaveDialog({ path: target });
    const confirmation = await waitForNewWindow(withChooser);
    expect(confirmation).toBeDefined();
    expect(await driver.executeScript(`return window.__settled;`)).toBe(false);
    await r.x.xdotool("windowfocus", "--sync", confirmation!);
    await r.x.xdotool("key", "--clearmodifiers", "alt+r");
    expect(await inPage(driver, `return await window.__save;`)).toBe(target);
    await driver.quit();
  });

  it("dialog: a message box answers once it is closed", async () => {
    const driver = await launchWithBindings();
    const before = await visibleWindows();
    await driver.executeScript(
      `window.__closed = window.__bindings.dialog.message("Export finished <b>%s</b>").then((v) => ({ value: v }));`,
    );
    const box = await waitForNewWindow(before);
    expect(box).toBeDefined();
    expect(await r.x.xdotool("getwindowname", box!)).toBe("Quillock");
    await r.x.xdotool("windowfocus", "--sync", box!);
    await r.x.xdotool("key", "--clearmodifiers", "Return");
    expect(await inPage(driver, `return await window.__closed;`)).toEqual({ value: null });
    await driver.quit();
  });

  it("os: the facts come from the frozen object", async () => {
    const driver = await launchWithBindings();
    const facts = await driver.executeScript<Record<string, unknown>>(
      `const { os } = window.__bindings; return { platform: os.platform(), eol: os.osFacts().eol, family: os.osFacts().family };`,
    );
    expect(facts).toEqual({ platform: "linux", eol: "\n", family: "unix" });
    await driver.quit();
  });
});

describe("link clicks", () => {
  it("send qualifying links to the opener and leave every other click alone", async () => {
    const driver = await r.harness.launch();
    // A mark on this document: it survives only if the page never navigates.
    await driver.executeScript(`window.__samePage = true;`);
    // Each case dispatches a click on its own link; `prevented` says whether
    // the script took the click over.
    const cases = [
      { id: "blank-middle", href: "https://vault.invalid/blank-middle", target: "_blank", init: { button: 1 }, opens: false },
      { id: "blank-alt", href: "https://vault.invalid/blank-alt", target: "_blank", init: { altKey: true }, opens: false },
      { id: "blank-meta", href: "https://vault.invalid/blank-meta", target: "_blank", init: { metaKey: true }, opens: false },
      { id: "plain", href: "https://vault.invalid/plain", target: "", init: {}, opens: false },
      { id: "plain-ctrl", href: "https://vault.invalid/plain-ctrl", target: "", init: { ctrlKey: true }, opens: true },
      { id: "plain-shift", href: "https://vault.invalid/plain-shift", target: "", init: { shiftKey: true }, opens: true },
      { id: "mail", href: "mailto:someone@vault.invalid", target: "_blank", init: {}, opens: true },
      { id: "phone", href: "tel:+15550100", target: "_blank", init: {}, opens: true },
      { id: "file", href: "file:///etc/hosts", target: "_blank", init: {}, opens: false },
      { id: "cancelled", href: "https://vault.invalid/cancelled", target: "_blank", init: {}, opens: false, cancelEarlier: true },
      { id: "nested", href: "https://vault.invalid/nested", target: "_blank", init: {}, opens: true, nested: true },
    ];
    const prevented = await driver.executeScript<Record<string, boolean>>(
      `const cases = arguments[0];
       const out = {};
       for (const c of cases) {
         const a = document.createElement("a");
         a.id = c.id;
         a.href = c.href;
         if (c.target) a.target = c.target;
         a.textContent = c.id;
         let clicked = a;
         if (c.nested) { clicked = document.createElement("span"); clicked.textContent = "inner"; a.append(clicked); }
         if (c.cancelEarlier) a.addEventListener("click", (e) => e.preventDefault());
         document.body.append(a);
         const event = new MouseEvent("click", { bubbles: true, cancelable: true, composed: true, ...c.init });
         clicked.dispatchEvent(event);
         out[c.id] = event.defaultPrevented;
       }
       return out;`,
      cases,
    );
    for (const c of cases) if (!c.cancelEarlier) expect(prevented[c.id], c.id).toBe(c.opens);

    // A real pointer click on a "_blank" https link: opened, and the page stays.
    await driver.executeScript(
      `const a = document.createElement("a"); a.id = "real"; a.href = "https://vault.invalid/real"; a.target = "_blank"; a.textContent = "a real link"; a.style.cssText = "position:fixed;top:10px;left:10px;z-index:99;font-size:24px"; document.body.append(a);`,
    );
    await driver.findElement({ id: "real" }).click();
    const expected = [...cases.filter((c) => c.opens).map((c) => c.href), "https://vault.invalid/real"];
    const recorded = await waitForOpened(...expected);
    expect(await driver.executeScript(`return window.__samePage === true && location.href.startsWith("quillock://localhost/");`)).toBe(
      true,
    );
    expect([...recorded].sort()).toEqual(expected.sort());
    await driver.quit();
  });
});
