// Network and proxy faults on chosen routes, for tests that need a write to go
// wrong in one particular way: a late answer, a web page or a cut-off body in
// place of the answer, an error status, or a connection that breaks. A fault
// either stands in front of the handler (nothing is applied) or replaces the
// answer of a request the handler has applied, as a proxy that loses the
// answer would.
import type { OutboundReply } from "./exchange.ts";
import { catcherBody, errorBody } from "./errors.ts";

export type FaultAnswer = "html" | "truncated" | "status" | "reset";

export interface Fault {
  method: string;
  /** The path without its query; `*` stands for one segment, a final `**` for any rest. */
  path: string;
  /** Waits this long before the request is handled (and so before it is answered). */
  delayMs?: number;
  /** What the client gets instead of the handler's answer; without it, the handler's answer. */
  answer?: FaultAnswer;
  /** For `answer: "status"`: the status, with the server's own error body for it. */
  status?: number;
  /** The handler runs first and its change stays; only its answer is lost. */
  applied?: boolean;
  /** How many matching requests it hits; 1 unless given. */
  count?: number;
  /** Answers as soon as the request's head has come, its body left unread: a refusal midway through an upload. */
  early?: boolean;
}

export const PROXY_PAGE = "<!DOCTYPE html><html><head><title>Sign in</title></head><body><p>Sign in to the network.</p></body></html>";

/** Whether a path matches a route pattern: `*` one segment, a final `**` any rest. */
export function pathMatches(pattern: string, path: string): boolean {
  const want = pattern.split("/");
  const given = path.split("/");
  for (let i = 0; i < want.length; i++) {
    if (want[i] === "**" && i === want.length - 1) return given.length >= want.length;
    if (i >= given.length || (want[i] !== "*" && want[i] !== given[i])) return false;
  }
  return want.length === given.length;
}

export class FaultTable {
  private faults: Array<Fault & { left: number }> = [];

  add(fault: Fault): void {
    this.faults.push({ ...fault, method: fault.method.toUpperCase(), left: fault.count ?? 1 });
  }

  clear(): void {
    this.faults = [];
  }

  get pending(): number {
    return this.faults.reduce((sum, f) => sum + f.left, 0);
  }

  /** The first fault for this request, used up by one; null when none applies. `early`: of those that answer before the body. */
  take(method: string, path: string, early = false): Fault | null {
    const index = this.faults.findIndex(
      (f) => f.method === method.toUpperCase() && pathMatches(f.path, path) && (f.early ?? false) === early,
    );
    if (index < 0) return null;
    const fault = this.faults[index];
    fault.left -= 1;
    if (fault.left <= 0) this.faults.splice(index, 1);
    return fault;
  }
}

/** The reply a fault puts in place of `real` (the handler's reply, when it ran); "reset" has none. */
export function faultReply(fault: Fault, real: OutboundReply | null): OutboundReply | "reset" {
  switch (fault.answer) {
    case undefined:
      return real ?? { status: 200, headers: {}, body: Buffer.alloc(0) };
    case "reset":
      return "reset";
    case "html":
      return { status: 200, headers: { "Content-Type": "text/html; charset=utf-8" }, body: Buffer.from(PROXY_PAGE) };
    case "truncated": {
      const whole = real && real.body.length > 1 ? real.body : Buffer.from('{"object":"cipher","id":"00000000"}');
      return { status: 200, headers: { "Content-Type": "application/json; charset=utf-8" }, body: whole.subarray(0, whole.length >> 1) };
    }
    case "status": {
      const status = fault.status ?? 500;
      // A refusal reads as a handler's; anything else as the framework's own answer.
      const body = status === 400 ? errorBody("The request failed") : catcherBody(status);
      return { status, headers: { "Content-Type": "application/json; charset=utf-8" }, body: Buffer.from(JSON.stringify(body)) };
    }
  }
}
