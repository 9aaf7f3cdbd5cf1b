// The command bridge against hostile page scripts, frames and servers, in the real window.
import { createServer as createHttpServer } from "node:http";
import { createServer, type Server } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { inPage } from "./harness";
import { windowTest } from "./windowTest";

const r = windowTest({ server: false, keyring: false });
let server: Server;
let serverUrl: string;
let echo: ReturnType<typeof createHttpServer>;
let echoUrl: string;

beforeAll(async () => {
  // Answers every request with Latin-1 bytes in the status text and a file name, as old servers do.
  server = createServer((socket) => {
    socket.once("data", () => {
      const body = "report";
      socket.end(
        Buffer.concat([
          Buffer.from("HTTP/1.1 200 R", "latin1"),
          Buffer.from([0xe9]),
          Buffer.from('ussi\r\nContent-Disposition: attachment; filename="r', "latin1"),
          Buffer.from([0xe9]),
          Buffer.from("sum", "latin1"),
          Buffer.from([0xe9]),
          Buffer.from(`.pdf"\r\nContent-Length: ${body.length}\r\nConnection: close\r\n\r\n${body}`, "latin1"),
        ]),
      );
    });
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  serverUrl = `http://127.0.0.1:${(server.address() as { port: number }).port}/download`;
  // Answers a request with its own body.
  echo = createHttpServer((request, response) => {
    const parts: Buffer[] = [];
    request.on("data", (part: Buffer) => parts.push(part));
    request.on("end", () => response.end(Buffer.concat(parts)));
  });
  await new Promise<void>((ok) => echo.listen(0, "127.0.0.1", ok));
  echoUrl = `http://127.0.0.1:${(echo.address() as { port: number }).port}/echo`;
});

afterAll(async () => {
  await new Promise((done) => echo?.close(done));
  await new Promise((done) => server?.close(done));
});

describe("the command bridge", () => {
  it("keeps the invoke key from a page script that wraps the channel", async () => {
    const driver = await r.harness.launch();
    const result = await inPage<Record<string, unknown>>(
      driver,
      `const seen = [];
       const handler = window.webkit.messageHandlers.quillock;
       const proto = Object.getPrototypeOf(handler);
       const original = proto.postMessage;
       proto.postMessage = function (message) { seen.push(JSON.stringify(message)); return original.call(this, message); };
       handler.postMessage = function (message) { seen.push(JSON.stringify(message)); return original.call(handler, message); };
       // Setters on every object for the members a message is built from; they note any object that names a command.
       const members = ["cmd", "key", "args", "body", "headers"];
       for (const name of members) {
         Object.defineProperty(Object.prototype, name, {
           configurable: true,
           set(value) {
             if (Object.prototype.hasOwnProperty.call(this, "cmd")) seen.push(JSON.stringify(this));
             Object.defineProperty(this, name, { value, writable: true, enumerable: true, configurable: true });
           },
         });
       }
       const answers = [];
       try {
         answers.push(await window.__QUILLOCK__.invoke("biometric_status"));
         const bytes = new Uint8Array([1, 2]);
         answers.push(await window.__QUILLOCK__.invoke("plugin:fs|write_file", bytes, { headers: { path: "relative" } }).catch((e) => e));
         answers.push(await window.__QUILLOCK__.invoke("no_such_command", { a: 1 }).catch((e) => e));
       } finally {
         for (const name of members) delete Object.prototype[name];
       }
       return { seen, answers };`,
    );
    expect(result).toEqual({
      seen: [],
      answers: [{ available: false, kind: "none" }, "the path must be absolute: relative", "Command no_such_command not found"],
    });
    await driver.quit();
  });

  it("loads no frame, and a frame's command is refused", async () => {
    const driver = await r.harness.launch();
    const violations = await inPage<string[]>(
      driver,
      `const violations = [];
       document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
       const sandboxed = document.createElement("iframe");
       sandboxed.sandbox = "allow-scripts";
       sandboxed.srcdoc = "<p id='inside'>a frame</p>";
       const app = document.createElement("iframe");
       app.src = "quillock://localhost/index.html";
       document.body.append(sandboxed, app);
       for (let i = 0; i < 50 && violations.length < 2; i++) await new Promise((r) => setTimeout(r, 100));
       return violations;`,
    );
    expect(violations).toEqual(["frame-src", "frame-src"]);

    const frames = await driver.findElements({ css: "iframe" });
    for (const frame of frames) {
      await driver.switchTo().frame(frame);
      const inside = await inPage<Record<string, unknown>>(
        driver,
        `const answer = await window.webkit.messageHandlers.quillock
           .postMessage({ cmd: "protect_text", key: "00000000000000000000", args: { text: "t" } })
           .then((v) => "ok " + v, (e) => "refused " + (e.message ?? e));
         return { url: location.href, content: document.body ? document.body.innerHTML : "", bridge: typeof window.__QUILLOCK__, answer };`,
      );
      expect(inside).toEqual({
        url: "about:blank",
        content: "",
        bridge: "undefined",
        answer: 'refused {"error":"Command refused: invalid invoke key"}',
      });
      await driver.switchTo().defaultContent();
    }
    // The app's own page still commands the host.
    const status = await inPage(driver, `return await window.__QUILLOCK__.invoke("biometric_status");`);
    expect(status).toEqual({ available: false, kind: "none" });
    await driver.quit();
  });

  it("carries bodies as bytes at addresses that each work once", async () => {
    const driver = await r.harness.launch();
    const result = await inPage<Record<string, unknown>>(
      driver,
      `const invoke = window.__QUILLOCK__.invoke;
       const bytes = new Uint8Array(3 * 1048576 + 5).map((_, i) => (i * 31 + (i >> 8)) & 0xff);
       const opened = await invoke("plugin:http|fetch", {
         method: "POST", url: ${JSON.stringify(echoUrl)}, headers: [], bodyLength: bytes.length,
       });
       const post = async (address, chunk) => {
         const answer = await fetch(address, { method: "POST", body: chunk });
         return [answer.status, await answer.text()];
       };
       const first = await post(opened.body, bytes.subarray(0, 2 * 1048576));
       const again = await post(opened.body, bytes.subarray(0, 1));
       const last = await post(first[1], bytes.subarray(2 * 1048576));
       const head = await invoke("plugin:http|fetch_send", { rid: opened.rid });
       const echoed = new Uint8Array(await (await fetch(head.body)).arrayBuffer());
       const status = async (address) => (await fetch(address)).status;
       return {
         first: [first[0], first[1].startsWith("quillock://localhost/__body/")],
         again,
         last,
         status: head.status,
         echoed: echoed.length === bytes.length && echoed.every((b, i) => b === bytes[i]),
         reread: await status(head.body),
         unknown: await status("quillock://localhost/__body/" + "0".repeat(64)),
       };`,
    );
    expect(result).toEqual({
      first: [200, true],
      again: [404, "no such body"],
      last: [200, ""],
      status: 200,
      echoed: true,
      reread: 404,
      unknown: 404,
    });
    await driver.quit();
  });

  it("still answers after a server sent a Latin-1 header", async () => {
    const driver = await r.harness.launch();
    const result = await inPage<Record<string, unknown>>(
      driver,
      `const invoke = window.__QUILLOCK__.invoke;
       const rid = await invoke("plugin:http|fetch", { method: "GET", url: ${JSON.stringify(serverUrl)}, headers: [] });
       const head = await invoke("plugin:http|fetch_send", { rid });
       const body = await (await fetch(head.body)).text();
       const headers = new Headers(head.headers);
       return {
         status: head.status,
         statusText: head.statusText,
         disposition: headers.get("content-disposition"),
         body,
         after: await invoke("biometric_status"),
       };`,
    );
    expect(result).toEqual({
      status: 200,
      statusText: "R\u00e9ussi",
      disposition: 'attachment; filename="r\u00e9sum\u00e9.pdf"',
      body: "report",
      after: { available: false, kind: "none" },
    });
    await driver.quit();
  });
});
