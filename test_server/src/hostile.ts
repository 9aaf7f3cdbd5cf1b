// A server that was broken into, for tests of what the client must not take on
// trust. A rewrite put on a route changes the handler's answer before it
// leaves; the handler itself runs as usual, so the store keeps what the client
// sent and only what the client is told changes. Named kinds (hostileKinds.ts)
// build the rewrites that the tests reach over HTTP.
import type { App } from "./app.ts";
import type { OutboundReply } from "./exchange.ts";
import { pathMatches } from "./faults.ts";

export interface RewrittenRequest {
  method: string;
  /** The path with its query. */
  url: string;
  body: Buffer;
}

export type Rewrite = (reply: OutboundReply, request: RewrittenRequest, app: App) => OutboundReply | Promise<OutboundReply>;

export interface HostileRule {
  method: string;
  /** The path without its query; `*` stands for one segment, a final `**` for any rest. */
  path: string;
  rewrite: Rewrite;
  /** How many matching answers it rewrites; every one until cleared unless given. */
  count?: number;
}

export class HostileTable {
  private rules: Array<HostileRule & { left: number }> = [];

  add(rule: HostileRule): void {
    this.rules.push({ ...rule, method: rule.method.toUpperCase(), left: rule.count ?? Infinity });
  }

  clear(): void {
    this.rules = [];
  }

  get pending(): number {
    return this.rules.length;
  }

  /** The reply after every rule for this request has rewritten it, in the order they were put. */
  async apply(request: RewrittenRequest, reply: OutboundReply, app: App): Promise<OutboundReply> {
    const path = request.url.split("?")[0];
    let current = reply;
    for (const rule of [...this.rules]) {
      if (rule.method !== request.method.toUpperCase() || !pathMatches(rule.path, path)) continue;
      rule.left -= 1;
      if (rule.left <= 0) this.rules.splice(this.rules.indexOf(rule), 1);
      current = await rule.rewrite(current, request, app);
    }
    return current;
  }
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- a rewrite reaches into any answer's shape
export type JsonAnswer = any;

/**
 * A rewrite of a JSON answer: `change` edits the parsed body in place or
 * returns a new one. Answers that are not JSON pass unchanged.
 */
export function jsonRewrite(change: (body: JsonAnswer, request: RewrittenRequest, app: App) => JsonAnswer | void): Rewrite {
  return (reply, request, app) => {
    if (!/json/i.test(reply.headers["Content-Type"] ?? "") || reply.body.length === 0) return reply;
    const body = JSON.parse(reply.body.toString("utf8"));
    const changed = change(body, request, app);
    const text = JSON.stringify(changed === undefined ? body : changed);
    return { ...reply, body: Buffer.from(text) };
  };
}

/** The value at a dotted path such as `login.uris.0.uri` (case as the answer writes it). */
export function valueAt(record: JsonAnswer, path: string): JsonAnswer {
  return path.split(".").reduce((at, key) => (at == null ? undefined : at[key]), record);
}

/** Sets the value at a dotted path; every step but the last must exist. */
export function setValueAt(record: JsonAnswer, path: string, value: JsonAnswer): void {
  const keys = path.split(".");
  const last = keys.pop()!;
  const parent = keys.reduce((at, key) => at?.[key], record);
  if (parent == null) throw new Error(`no ${keys.join(".")} to set ${last} in`);
  parent[last] = value;
}
