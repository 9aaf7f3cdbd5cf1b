// The test switches, for tests in the same process (`control`) and, through
// /__test/*, for end-to-end tests that drive the real application.
import { createHash } from "node:crypto";
import type { App, RecordedRequest, RefreshFailure } from "./app.ts";
import type { Fault } from "./faults.ts";
import type { HostileRule } from "./hostile.ts";
import { hostileKinds } from "./hostileKinds.ts";
import { ControllableClock } from "./clock.ts";
import type { Settings } from "./settings.ts";
import { seedFixture, type Fixture, type SeededAccount } from "./seed.ts";
import type { InboundRequest, OutboundReply } from "./exchange.ts";
import type { User } from "./store.ts";
import { totpCode } from "./totp.ts";

export type SwitchableSettings = Pick<
  Settings,
  "mailEnabled" | "showPasswordHint" | "signupsAllowed" | "rateLimit" | "tokenLifetimeSeconds"
>;

export interface BreachedPassword {
  /** The password itself, or its SHA-1 in hexadecimal. */
  password?: string;
  sha1?: string;
  count: number;
}

export class VaultControl {
  constructor(
    private app: App,
    private dispatch: (req: InboundRequest) => Promise<OutboundReply>,
  ) {}

  /** Empties the vault and puts every switch back to its default. */
  reset(): void {
    this.app.reset();
    if (this.app.clock instanceof ControllableClock) this.app.clock.real();
  }

  seed(fixture: Fixture): Promise<SeededAccount[]> {
    return seedFixture(this.app, this.dispatch, fixture);
  }

  // --- clock and tokens

  now(): number {
    return this.app.now();
  }

  private clock(): ControllableClock {
    const clock = this.app.clock;
    if (!(clock instanceof ControllableClock)) throw new Error("this server runs on a clock it cannot move");
    return clock;
  }

  /** Stops the clock at a moment (milliseconds or an ISO text); `advanceTime` moves it on. */
  setTime(at: number | string): void {
    this.clock().set(typeof at === "number" ? at : Date.parse(at));
  }

  advanceTime(ms: number): void {
    this.clock().advance(ms);
  }

  realTime(): void {
    this.clock().real();
  }

  setTokenLifetime(seconds: number): void {
    this.app.settings.tokenLifetimeSeconds = seconds;
  }

  /** The next `count` authenticated requests are refused with 401, whatever their token. */
  force401(count: number): void {
    this.app.test.force401 = count;
  }

  failRefresh(mode: RefreshFailure): void {
    this.app.test.refreshFailure = mode;
  }

  /** The sync's answer: the vault, or a 200 web page in its place. */
  setSyncAnswer(answer: "vault" | "html"): void {
    this.app.test.syncAnswer = answer;
  }

  /** The next sync's answer is made at once but sent only at `releaseSyncAnswers`. */
  holdNextSyncAnswer(): void {
    this.app.test.holdNextSync = true;
  }

  /** Sends every held sync answer. */
  releaseSyncAnswers(): void {
    const held = this.app.test.heldSyncs.splice(0);
    for (const release of held) release();
  }

  /** How many sync answers are made and held. */
  get heldSyncAnswers(): number {
    return this.app.test.heldSyncs.length;
  }

  /** Puts a fault on the matching requests: a late answer, a web page, a cut-off body, a status or a reset. */
  addFault(fault: Fault): void {
    this.app.test.faults.add(fault);
  }

  clearFaults(): void {
    this.app.test.faults.clear();
  }

  /** How many requests the faults put so far will still hit. */
  get pendingFaults(): number {
    return this.app.test.faults.pending;
  }

  /** Rewrites the matching answers before they leave, as a server broken into would. */
  addRewrite(rule: HostileRule): void {
    this.app.test.hostile.add(rule);
  }

  /** Puts the rules of a named hostile kind (hostileKinds.ts). */
  hostile(kind: string, params: Record<string, unknown> = {}): void {
    const make = hostileKinds[kind];
    if (!make) throw new Error(`kind is one of ${Object.keys(hostileKinds).join(", ")}`);
    for (const rule of make(params)) this.app.test.hostile.add(rule);
  }

  clearHostile(): void {
    this.app.test.hostile.clear();
  }

  /** How many rewrite rules stand. */
  get pendingRewrites(): number {
    return this.app.test.hostile.pending;
  }

  slowRefresh(delayMs: number): void {
    this.app.test.refreshDelayMs = delayMs;
  }

  get refreshCount(): number {
    return this.app.test.refreshCount;
  }

  // --- what happened

  requests(): RecordedRequest[] {
    return this.app.test.requests;
  }

  clearRequests(): void {
    this.app.test.requests = [];
  }

  /** The last e-mail login code, of one address or of any. */
  lastEmailCode(email?: string): string | null {
    const last = this.app.test.lastEmailCode;
    if (!last) return null;
    if (email === undefined) return last.code;
    const user = this.app.store.userByEmail(email);
    return user?.emailTwoFactor?.code ?? null;
  }

  // --- accounts

  private user(email: string): User {
    const user = this.app.store.userByEmail(email);
    if (!user) throw new Error(`no account ${email}`);
    return user;
  }

  /** Turns the authenticator provider on with a base32 secret, or off with null. */
  setAuthenticatorSecret(email: string, secret: string | null): void {
    this.user(email).authenticator = secret === null ? null : { secret, lastUsedStep: -1 };
  }

  setEmailTwoFactor(email: string, enabled: boolean): void {
    this.user(email).emailTwoFactor = enabled ? { code: null, sentAt: 0, attempts: 0 } : null;
  }

  /** The authenticator code of an account at the server's current time. */
  totpCode(email: string): string {
    const auth = this.user(email).authenticator;
    if (!auth) throw new Error(`${email} has no authenticator`);
    return totpCode(auth.secret, this.app.now());
  }

  // --- server behaviour

  settings(): SwitchableSettings {
    const { mailEnabled, showPasswordHint, signupsAllowed, rateLimit, tokenLifetimeSeconds } = this.app.settings;
    return { mailEnabled, showPasswordHint, signupsAllowed, rateLimit, tokenLifetimeSeconds };
  }

  setSettings(changes: Partial<SwitchableSettings>): void {
    for (const key of ["mailEnabled", "showPasswordHint", "signupsAllowed", "rateLimit"] as const) {
      if (typeof changes[key] === "boolean") this.app.settings[key] = changes[key];
    }
    if (typeof changes.tokenLifetimeSeconds === "number") this.setTokenLifetime(changes.tokenLifetimeSeconds);
  }

  /** Replaces the breached passwords the range service knows. */
  setBreachedPasswords(list: BreachedPassword[]): void {
    this.app.test.breached.clear();
    for (const entry of list) {
      const sha1 =
        entry.sha1 ??
        createHash("sha1")
          .update(entry.password ?? "", "utf8")
          .digest("hex");
      this.app.test.breached.set(sha1.toUpperCase(), entry.count);
    }
  }
}
