// One request as the handlers see it, and the route table that finds the handler.
import type { IncomingHttpHeaders } from "node:http";
import { HttpError, catcher, unprocessable } from "./errors.ts";
import { parseMultipart, type Part } from "./multipart.ts";
import { checkShape, type Body, type Shape } from "./shape.ts";
import type { Device, User } from "./store.ts";
import type { App } from "./app.ts";

export interface Ctx {
  app: App;
  method: string;
  path: string;
  query: URLSearchParams;
  headers: IncomingHttpHeaders;
  rawBody: Buffer;
  ip: string;
  params: Record<string, string>;
  /** Set for routes that need a signed-in user. */
  user: User;
  device: Device;
  /** Ids chosen by a fixture for what the request creates (in-process seeding only). */
  seedId?: string;
}

/** A reply that is not JSON: bytes or text with their own content type. */
export class RawReply {
  constructor(
    readonly body: Buffer | string,
    readonly contentType: string,
    readonly status = 200,
    readonly headers: Record<string, string> = {},
  ) {}
}

/** A JSON reply with a status other than 200 (token-endpoint refusals). */
export class JsonReply {
  constructor(
    readonly status: number,
    readonly body: unknown,
  ) {}
}

export type Handler = (ctx: Ctx) => unknown | Promise<unknown>;

interface Route {
  method: string;
  segments: string[];
  auth: boolean;
  handler: Handler;
}

export class Router {
  private routes: Route[] = [];

  /** `auth` defaults to true: the bearer token is checked before the handler runs. */
  add(method: string, pattern: string, handler: Handler, options: { auth?: boolean } = {}): this {
    this.routes.push({ method, segments: pattern.split("/"), auth: options.auth ?? true, handler });
    return this;
  }

  find(method: string, path: string): { route: Route; params: Record<string, string> } | null {
    const given = path.split("/");
    for (const route of this.routes) {
      if (route.method !== method || route.segments.length !== given.length) continue;
      const params: Record<string, string> = {};
      let ok = true;
      for (let i = 0; i < given.length; i++) {
        const want = route.segments[i];
        if (want.startsWith(":")) params[want.slice(1)] = decodeURIComponent(given[i]);
        else if (want !== given[i]) ok = false;
        if (!ok) break;
      }
      if (ok) return { route, params };
    }
    return null;
  }
}

export function jsonBody(ctx: Ctx, shape: Shape): Body {
  let value: unknown;
  try {
    value = JSON.parse(ctx.rawBody.toString("utf8"));
  } catch {
    throw catcher(400);
  }
  return checkShape(value, shape);
}

export function formBody(ctx: Ctx): URLSearchParams {
  return new URLSearchParams(ctx.rawBody.toString("utf8"));
}

/** The multipart upload's "data" part; anything else is a malformed form. */
export function uploadedFile(ctx: Ctx): Part {
  const parts = parseMultipart(ctx.headers["content-type"], ctx.rawBody);
  const data = parts?.find((p) => p.name === "data");
  if (!data) throw unprocessable();
  return data;
}

export function header(ctx: Ctx, name: string): string | undefined {
  const value = ctx.headers[name.toLowerCase()];
  return Array.isArray(value) ? value[0] : value;
}

export { HttpError };
