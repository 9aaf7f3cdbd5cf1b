// The in-memory vault server: one base address serving /identity, /api,
// /attachments, /icons, /range and the test switches under /__test.
import { readFile } from "node:fs/promises";
import { createServer, type IncomingMessage } from "node:http";
import type { AddressInfo } from "node:net";
import { App, type RecordedRequest } from "./app.ts";
import type { Clock } from "./clock.ts";
import { VaultControl } from "./control.ts";
import { dispatch } from "./dispatch.ts";
import type { InboundRequest } from "./exchange.ts";
import { faultReply } from "./faults.ts";
import { Router } from "./http.ts";
import { accountRoutes } from "./routes/accounts.ts";
import { attachmentRoutes } from "./routes/attachments.ts";
import { cipherRoutes } from "./routes/ciphers.ts";
import { folderRoutes } from "./routes/folders.ts";
import { iconRoutes } from "./routes/icons.ts";
import { identityRoutes } from "./routes/identity.ts";
import { organizationRoutes } from "./routes/organizations.ts";
import { rangeRoutes } from "./routes/range.ts";
import { sendAccessRoutes } from "./routes/send_access.ts";
import { sendRoutes } from "./routes/sends.ts";
import { serverInfoRoutes } from "./routes/server_info.ts";
import { syncRoutes } from "./routes/sync.ts";
import { TEST_PREFIX, testControlRoutes } from "./routes/test_control.ts";
import { twoFactorRoutes } from "./routes/two_factor.ts";
import type { Fixture } from "./seed.ts";
import type { Settings } from "./settings.ts";

export interface VaultServerOptions {
  port?: number;
  host?: string;
  /** A fixture, or the path of a fixture JSON file, seeded before the server answers. */
  seed?: Fixture | string;
  clock?: Clock;
  settings?: Partial<Settings>;
}

export interface VaultServer {
  url: string;
  control: VaultControl;
  app: App;
  close(): Promise<void>;
}

function readBody(req: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

/** The request as the tests read it back; a file upload's body is decoded only if a test reads it. */
function recordedRequest(method: string, path: string, headers: RecordedRequest["headers"], raw: Buffer): RecordedRequest {
  let text: string | null = null;
  return {
    method,
    path,
    headers,
    get body() {
      text ??= raw.toString("utf8");
      return text;
    },
  };
}

/** The caller's address: the proxy's X-Real-IP when present, as the real server reads it. */
function clientAddress(req: IncomingMessage): string {
  const forwarded = req.headers["x-real-ip"];
  const address = (Array.isArray(forwarded) ? forwarded[0] : forwarded) ?? req.socket.remoteAddress ?? "";
  return address.replace(/^::ffff:/, "");
}

export async function createVaultServer(options: VaultServerOptions = {}): Promise<VaultServer> {
  const app = new App(options.clock, options.settings);
  const router = new Router();
  for (const add of [
    identityRoutes,
    accountRoutes,
    syncRoutes,
    cipherRoutes,
    attachmentRoutes,
    folderRoutes,
    sendRoutes,
    sendAccessRoutes,
    organizationRoutes,
    twoFactorRoutes,
    serverInfoRoutes,
    iconRoutes,
    rangeRoutes,
  ]) {
    add(router);
  }
  const run = (req: InboundRequest) => dispatch(app, router, req);
  const control = new VaultControl(app, run);
  testControlRoutes(router, control);

  const server = createServer(async (req, res) => {
    const url = req.url ?? "/";
    const early = url.startsWith(TEST_PREFIX) ? null : app.test.faults.take(req.method ?? "GET", url.split("?")[0], true);
    if (early) {
      app.test.requests.push(recordedRequest(req.method ?? "", url, { ...req.headers }, Buffer.alloc(0)));
      const reply = faultReply(early, null);
      if (reply === "reset") return void req.socket.destroy();
      res.writeHead(reply.status, { ...reply.headers, "Content-Length": String(reply.body.length), Connection: "close" });
      res.end(reply.body);
      return;
    }
    const body = await readBody(req);
    if (!url.startsWith(TEST_PREFIX)) {
      app.test.requests.push(recordedRequest(req.method ?? "", url, { ...req.headers }, body));
    }
    const inbound = { method: req.method ?? "GET", url, headers: req.headers, body, ip: clientAddress(req) };
    const fault = url.startsWith(TEST_PREFIX) ? null : app.test.faults.take(inbound.method, url.split("?")[0]);
    if (fault?.delayMs) await new Promise((wait) => setTimeout(wait, fault.delayMs));
    const handled = !fault || fault.answer === undefined || fault.applied ? await run(inbound) : null;
    const faulted = fault ? faultReply(fault, handled) : handled!;
    if (faulted === "reset") {
      req.socket.destroy();
      return;
    }
    const reply = url.startsWith(TEST_PREFIX) ? faulted : await app.test.hostile.apply({ method: inbound.method, url, body }, faulted, app);
    // A streamed answer announces no length.
    const length = reply.headers["Transfer-Encoding"] === "chunked" ? {} : { "Content-Length": String(reply.body.length) };
    res.writeHead(reply.status, { ...reply.headers, ...length });
    res.end(reply.body);
  });

  const host = options.host ?? "127.0.0.1";
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port ?? 0, host, () => resolve());
  });
  const { port } = server.address() as AddressInfo;
  app.baseUrl = `http://${host}:${port}`;

  if (options.seed !== undefined) {
    const fixture = typeof options.seed === "string" ? (JSON.parse(await readFile(options.seed, "utf8")) as Fixture) : options.seed;
    await control.seed(fixture);
  }

  return {
    url: app.baseUrl,
    control,
    app,
    close: () =>
      new Promise<void>((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}
