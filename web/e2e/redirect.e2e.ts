// A server that answers the log-in with an answer too large to read, then
// redirects the token request to another origin, in the real window: the
// other origin receives nothing and the user sees, in words for each, why the
// log-in failed, though the server was reached.
import { createServer, request, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { Key, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, expect, it } from "vitest";
import { enterCredentials, field, openApp, pageText, windowTest, waitForText } from "./windowTest";
import { EMAIL, PASSWORD, vaultFixture } from "./vaultFixture";

const r = windowTest({ seed: () => vaultFixture() });
let front: Server;
let elsewhere: Server;
const reachedElsewhere: string[] = [];
// The key-derivation answer announces more bytes than the host reads, until this is cleared.
let oversized = true;

const listen = async (s: Server) => {
  await new Promise<void>((done) => s.listen(0, "127.0.0.1", done));
  return `http://127.0.0.1:${(s.address() as AddressInfo).port}`;
};

beforeAll(async () => {
  elsewhere = createServer((req, res) => {
    reachedElsewhere.push(`${req.method} ${req.url}`);
    res.end("{}");
  });
  const elsewhereUrl = await listen(elsewhere);
  // The account's server, but its token endpoint answers with a redirect to another port.
  front = createServer((req, res) => {
    if (req.url === "/identity/accounts/prelogin" && oversized) {
      res.on("error", () => {});
      res.writeHead(200, { "Content-Type": "application/json", "Content-Length": String(2 ** 31) }).write('{"kdf":0,');
      res.on("close", () => res.destroy());
      return;
    }
    if (req.url === "/identity/connect/token") {
      res.writeHead(307, { Location: `${elsewhereUrl}/identity/connect/token` }).end();
      return;
    }
    const target = new URL(req.url ?? "/", r.server.url);
    const forward = request(target, { method: req.method, headers: { ...req.headers, host: target.host } }, (answer) => {
      res.writeHead(answer.statusCode ?? 502, answer.headers);
      answer.pipe(res);
    });
    req.pipe(forward);
  });
  await listen(front);
});

afterAll(async () => {
  front?.close();
  elsewhere?.close();
});

// The message under the password: the summary, and the host's own text on a line of its own.
const shownFailure = (driver: WebDriver) =>
  driver.executeScript<[string, string]>(`
    const alert = document.querySelector("[role=alert]");
    return [alert?.firstChild?.textContent ?? "", alert?.querySelector("span")?.textContent ?? ""];`);

it("an oversized answer and a redirect to another origin are told as such, not as a server out of reach", async () => {
  const frontUrl = `http://127.0.0.1:${(front.address() as AddressInfo).port}`;
  const driver = await openApp(r.harness, frontUrl);
  await enterCredentials(driver, EMAIL, PASSWORD);
  await waitForText(driver, "too large to read");
  expect(await shownFailure(driver)).toEqual([
    `The answer from ${frontUrl} is too large to read, so nothing here was changed; the server may have applied the change`,
    `error sending request for url (${frontUrl}/identity/accounts/prelogin): the response body is larger than the limit of 1024 MiB`,
  ]);

  oversized = false;
  await (await field(driver, "Master password")).sendKeys(Key.ENTER);
  await waitForText(driver, "redirect to another origin refused");
  const elsewhereUrl = `http://127.0.0.1:${(elsewhere.address() as AddressInfo).port}`;
  expect(await shownFailure(driver)).toEqual([
    `${frontUrl} sent the request on to ${elsewhereUrl}/identity/connect/token, another server; it was not followed there; the server may have applied the change`,
    `error sending request for url (${frontUrl}/identity/connect/token): redirect to another origin refused: ${elsewhereUrl}/identity/connect/token`,
  ]);
  expect(await pageText(driver)).not.toContain("Could not reach");
  expect(reachedElsewhere).toEqual([]);
});
