// Turns one request into one reply: route lookup, the token check before any
// handler runs, the handler, and the error bodies.
import type { App } from "./app.ts";
import type { InboundRequest, OutboundReply } from "./exchange.ts";
import { HttpError, catcherBody } from "./errors.ts";
import { JsonReply, RawReply, type Ctx, type Router } from "./http.ts";

function json(status: number, value: unknown): OutboundReply {
  return {
    status,
    headers: { "Content-Type": "application/json; charset=utf-8" },
    body: Buffer.from(JSON.stringify(value)),
  };
}

function toReply(result: unknown): OutboundReply {
  if (result === undefined) return { status: 200, headers: {}, body: Buffer.alloc(0) };
  if (result instanceof RawReply) {
    const body = typeof result.body === "string" ? Buffer.from(result.body) : result.body;
    return { status: result.status, headers: { "Content-Type": result.contentType, ...result.headers }, body };
  }
  if (result instanceof JsonReply) return json(result.status, result.body);
  return json(200, result);
}

// The real server's body limits: a JSON body over 20 MB, and a multipart one
// over 525 MB, is refused by the framework with its own web page before any
// handler runs, so nothing of such a request is applied.
export const JSON_LIMIT_BYTES = 20_000_000;
export const MULTIPART_LIMIT_BYTES = 525_000_000;

const TOO_LARGE_PAGE = `<!DOCTYPE html>
<html lang="en">
<head>
    <meta charset="utf-8">
    <title>413 Payload Too Large</title>
</head>
<body align="center">
    <div role="main" align="center">
        <h1>413: Payload Too Large</h1>
        <p>The request is larger than the server is willing or able to process.</p>
        <hr />
    </div>
    <div role="contentinfo" align="center">
        <small>Rocket</small>
    </div>
</body>
</html>`;

function tooLarge(req: InboundRequest): boolean {
  const type = req.headers["content-type"] ?? "";
  const limit = type.toLowerCase().startsWith("multipart/") ? MULTIPART_LIMIT_BYTES : JSON_LIMIT_BYTES;
  return req.body.length > limit;
}

export async function dispatch(app: App, router: Router, req: InboundRequest): Promise<OutboundReply> {
  const url = new URL(req.url, "http://server.invalid");
  try {
    const found = router.find(req.method, url.pathname);
    if (!found) return json(404, catcherBody(404));
    if (tooLarge(req)) return toReply(new RawReply(TOO_LARGE_PAGE, "text/html; charset=utf-8", 413));
    const ctx = {
      app,
      method: req.method,
      path: url.pathname,
      query: url.searchParams,
      headers: req.headers,
      rawBody: req.body,
      ip: req.ip,
      params: found.params,
      seedId: req.seedId,
    } as Ctx;
    if (found.route.auth) {
      const authorization = req.headers.authorization;
      Object.assign(ctx, app.authenticate(Array.isArray(authorization) ? authorization[0] : authorization));
    }
    return toReply(await found.route.handler(ctx));
  } catch (error) {
    if (error instanceof HttpError) return json(error.status, error.body);
    if (error instanceof JsonReply) return toReply(error);
    console.error("vault server: handler failed:", error);
    return json(500, catcherBody(500));
  }
}
