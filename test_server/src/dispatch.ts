// Turns one request into one reply: route lookup, the token check before any
// handler runs, the handler, and the error bodies.
import type { IncomingHttpHeaders } from "node:http";
import type { App } from "./app.ts";
import { HttpError, catcherBody } from "./errors.ts";
import { JsonReply, RawReply, type Ctx, type Router } from "./http.ts";

export interface InboundRequest {
  method: string;
  url: string;
  headers: IncomingHttpHeaders;
  body: Buffer;
  ip: string;
  /** In-process only: the id to give what this request creates. */
  seedId?: string;
}

export interface OutboundReply {
  status: number;
  headers: Record<string, string>;
  body: Buffer;
}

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

export async function dispatch(app: App, router: Router, req: InboundRequest): Promise<OutboundReply> {
  const url = new URL(req.url, "http://server.invalid");
  try {
    const found = router.find(req.method, url.pathname);
    if (!found) return json(404, catcherBody(404));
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
