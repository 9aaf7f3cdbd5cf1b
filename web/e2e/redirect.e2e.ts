// A server that redirects the token request to another origin, in the real
// window: the other origin receives nothing and the user sees why the log-in failed.
import { createServer, request, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, expect, it } from "vitest";
import { enterCredentials, openApp, road, waitForText } from "./road";
import { EMAIL, PASSWORD, vaultFixture } from "./vaultFixture";

const r = road({ seed: () => vaultFixture() });
let front: Server;
let elsewhere: Server;
const reachedElsewhere: string[] = [];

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

it("a token request redirected to another origin fails there, and the other origin receives nothing", async () => {
  const frontUrl = `http://127.0.0.1:${(front.address() as AddressInfo).port}`;
  const driver = await openApp(r.harness, frontUrl);
  await enterCredentials(driver, EMAIL, PASSWORD);
  await waitForText(driver, "redirect to another origin refused");
  expect(reachedElsewhere).toEqual([]);
});
