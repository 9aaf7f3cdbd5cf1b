// A server that redirects the token request to another origin, in the real
// window: the other origin receives nothing and the user sees why the log-in failed.
import { createServer, request, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import type { WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, expect, it } from "vitest";
import { type Harness, type SecretService, startHarness, startSecretService } from "./harness";
import { enterCredentials, openApp, pageText, startTestServer, type TestServer, waitForText } from "./appServer";
import { EMAIL, PASSWORD, vaultFixture } from "./vaultFixture";

let harness: Harness;
let secrets: SecretService;
let server: TestServer;
let front: Server;
let elsewhere: Server;
const reachedElsewhere: string[] = [];
let driver: WebDriver | undefined;

const listen = async (s: Server) => {
  await new Promise<void>((done) => s.listen(0, "127.0.0.1", done));
  return `http://127.0.0.1:${(s.address() as AddressInfo).port}`;
};

beforeAll(async () => {
  server = await startTestServer();
  await server.control.seed(await vaultFixture());
  elsewhere = createServer((req, res) => {
    reachedElsewhere.push(`${req.method} ${req.url}`);
    res.end("{}");
  });
  const elsewhereUrl = await listen(elsewhere);
  // The account's server, but its token endpoint answers with a redirect to another port.
  front = createServer((req, res) => {
    if (req.url === "/identity/connect/token") {
      res.writeHead(307, { Location: `${elsewhereUrl}/identity/connect/token` }).end();
      return;
    }
    const target = new URL(req.url ?? "/", server.url);
    const forward = request(target, { method: req.method, headers: { ...req.headers, host: target.host } }, (answer) => {
      res.writeHead(answer.statusCode ?? 502, answer.headers);
      answer.pipe(res);
    });
    req.pipe(forward);
  });
  await listen(front);
  secrets = await startSecretService();
  harness = await startHarness(secrets.env);
}, 120_000);

afterAll(async () => {
  await driver?.quit().catch(() => {});
  await harness?.stop();
  await secrets?.stop();
  await server?.close();
  front?.close();
  elsewhere?.close();
});

it("a token request redirected to another origin fails there, and the other origin receives nothing", async () => {
  const frontUrl = `http://127.0.0.1:${(front.address() as AddressInfo).port}`;
  driver = await openApp(harness, frontUrl);
  await enterCredentials(driver, EMAIL, PASSWORD);
  try {
    await waitForText(driver, "redirect to another origin refused");
  } catch (error) {
    console.log(`the window showed\n${await pageText(driver)}`);
    throw error;
  }
  expect(reachedElsewhere).toEqual([]);
});
