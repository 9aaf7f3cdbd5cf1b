// /__test/*: the test switches over HTTP, for end-to-end tests. Never part of
// the real server; nothing here is recorded in the request log.
import type { RefreshFailure } from "../app.ts";
import type { VaultControl } from "../control.ts";
import { refuse } from "../errors.ts";
import type { Fault, FaultAnswer } from "../faults.ts";
import { jsonBody, type Ctx, type Router } from "../http.ts";
import type { Fixture } from "../seed.ts";

export const TEST_PREFIX = "/__test";

const failures: RefreshFailure[] = ["none", "invalid_grant", "server_error"];
const faultAnswers: FaultAnswer[] = ["html", "truncated", "status", "reset"];

/** Runs a control call, turning its complaint into an ordinary 400. */
async function guarded<T>(work: () => T | Promise<T>): Promise<T> {
  try {
    return await work();
  } catch (error) {
    throw refuse(error instanceof Error ? error.message : String(error));
  }
}

export function testControlRoutes(router: Router, control: VaultControl): void {
  const open = { auth: false };
  const add = (method: string, path: string, handler: (ctx: Ctx) => unknown) =>
    router.add(method, `${TEST_PREFIX}${path}`, (ctx) => guarded(() => handler(ctx)), open);

  add("POST", "/reset", () => control.reset());
  add("POST", "/seed", async (ctx) => ({ accounts: await control.seed(jsonBody(ctx, { accounts: "array" }) as Fixture) }));

  add("GET", "/clock", () => ({ now: new Date(control.now()).toISOString() }));
  add("POST", "/clock", (ctx) => {
    const body = jsonBody(ctx, { set: "any?", advance: "integer?", real: "boolean?" });
    if (body.real) control.realTime();
    if (body.set != null) control.setTime(body.set);
    if (body.advance != null) control.advanceTime(body.advance);
    return { now: new Date(control.now()).toISOString() };
  });

  add("GET", "/settings", () => control.settings());
  add("POST", "/settings", (ctx) => {
    control.setSettings(jsonBody(ctx, {}));
    return control.settings();
  });

  add("POST", "/force-401", (ctx) => control.force401(jsonBody(ctx, { count: "integer" }).count));

  add("GET", "/refresh", () => ({ count: control.refreshCount }));
  add("POST", "/refresh", (ctx) => {
    const body = jsonBody(ctx, { failure: "string?", delayMs: "integer?" });
    if (body.failure != null) {
      if (!failures.includes(body.failure)) throw new Error(`failure is one of ${failures.join(", ")}`);
      control.failRefresh(body.failure);
    }
    if (body.delayMs != null) control.slowRefresh(body.delayMs);
    return { count: control.refreshCount };
  });

  add("POST", "/sync-answer", (ctx) => {
    const { answer } = jsonBody(ctx, { answer: "string" });
    if (answer !== "vault" && answer !== "html") throw new Error("answer is vault or html");
    control.setSyncAnswer(answer);
  });

  add("GET", "/sync-hold", () => ({ held: control.heldSyncAnswers }));
  add("POST", "/sync-hold", (ctx) => {
    if (jsonBody(ctx, { hold: "boolean" }).hold) control.holdNextSyncAnswer();
    else control.releaseSyncAnswers();
    return { held: control.heldSyncAnswers };
  });

  add("GET", "/hostile", () => ({ pending: control.pendingRewrites }));
  add("DELETE", "/hostile", () => control.clearHostile());
  add("POST", "/hostile", (ctx) => {
    const body = jsonBody(ctx, { kind: "string", params: "object?" });
    control.hostile(body.kind, (body.params ?? {}) as Record<string, unknown>);
    return { pending: control.pendingRewrites };
  });

  add("GET", "/faults", () => ({ pending: control.pendingFaults }));
  add("DELETE", "/faults", () => control.clearFaults());
  add("POST", "/faults", (ctx) => {
    const body = jsonBody(ctx, {
      method: "string",
      path: "string",
      delayMs: "integer?",
      answer: "string?",
      status: "integer?",
      applied: "boolean?",
      count: "integer?",
    });
    if (body.answer != null && !faultAnswers.includes(body.answer)) throw new Error(`answer is one of ${faultAnswers.join(", ")}`);
    control.addFault(body as Fault);
    return { pending: control.pendingFaults };
  });

  add("GET", "/requests", () => control.requests());
  add("DELETE", "/requests", () => control.clearRequests());

  add("GET", "/email-code", (ctx) => ({ code: control.lastEmailCode(ctx.query.get("email") ?? undefined) }));
  add("GET", "/totp", (ctx) => ({ code: control.totpCode(ctx.query.get("email") ?? "") }));
  add("POST", "/two-factor", (ctx) => {
    const body = jsonBody(ctx, { email: "string", authenticatorSecret: "string?", emailTwoFactor: "boolean?" });
    if ("authenticatorSecret" in body) control.setAuthenticatorSecret(body.email, body.authenticatorSecret ?? null);
    if (body.emailTwoFactor != null) control.setEmailTwoFactor(body.email, body.emailTwoFactor);
  });

  add("POST", "/breached", (ctx) => control.setBreachedPasswords(jsonBody(ctx, { passwords: "array" }).passwords));
}
