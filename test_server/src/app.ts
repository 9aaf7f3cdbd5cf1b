// The server's state: the vault, the clock, the settings, the signing secret and
// the test switches, plus the token rules every route shares.
import { randomBytes } from "node:crypto";
import { ControllableClock, type Clock } from "./clock.ts";
import { unauthorized } from "./errors.ts";
import { FaultTable } from "./faults.ts";
import { HostileTable } from "./hostile.ts";
import { signJwt, timesValid, verifyJwt } from "./jwt.ts";
import { LoginRateLimiter } from "./rate_limit.ts";
import { defaultSettings, type Settings } from "./settings.ts";
import { Store, newSecurityStamp, randomToken, type Device, type User } from "./store.ts";

export interface RecordedRequest {
  method: string;
  path: string;
  headers: Record<string, string | string[] | undefined>;
  body: string;
}

export type RefreshFailure = "none" | "invalid_grant" | "server_error";

/** What the test switches have set or counted. */
export class TestState {
  force401 = 0;
  refreshFailure: RefreshFailure = "none";
  refreshDelayMs = 0;
  refreshCount = 0;
  requests: RecordedRequest[] = [];
  /** "html": the sync answers 200 with a web page, as a captive portal or a misconfigured proxy would. */
  syncAnswer: "vault" | "html" = "vault";
  /** The next sync's answer is made when it is asked for and sent only once released. */
  holdNextSync = false;
  heldSyncs: Array<() => void> = [];
  /** Faults put on chosen routes (see faults.ts). */
  faults = new FaultTable();
  /** Rewrites of the answers, as a hostile server would make them (see hostile.ts). */
  hostile = new HostileTable();
  lastEmailCode: { email: string; code: string } | null = null;
  /** Upper-case SHA-1 of a breached password → how often it was seen. */
  breached = new Map<string, number>();
}

export class App {
  readonly store = new Store();
  readonly limiter: LoginRateLimiter;
  settings: Settings;
  test = new TestState();
  baseUrl = "";
  private jwtSecret = randomBytes(32);

  constructor(
    readonly clock: Clock = new ControllableClock(),
    private initialSettings: Partial<Settings> = {},
  ) {
    this.limiter = new LoginRateLimiter(clock);
    this.settings = { ...defaultSettings(), ...initialSettings };
  }

  now(): number {
    return this.clock.now();
  }

  issuer(kind: string): string {
    return `${this.baseUrl}|${kind}`;
  }

  sign(claims: object): string {
    return signJwt(claims, this.jwtSecret);
  }

  /** Claims of a token we signed for `kind` that is valid now, or null. */
  verify(token: string, kind: string): Record<string, unknown> | null {
    const claims = verifyJwt(token, this.jwtSecret);
    if (!claims || claims.iss !== this.issuer(kind) || !timesValid(claims, this.now())) return null;
    return claims;
  }

  accessToken(user: User, device: Device): string {
    const now = Math.floor(this.now() / 1000);
    return this.sign({
      nbf: now,
      exp: now + this.settings.tokenLifetimeSeconds,
      iss: this.issuer("login"),
      sub: user.id,
      premium: true,
      name: user.name,
      email: user.email,
      email_verified: true,
      sstamp: user.securityStamp,
      device: device.id,
      devicetype: String(device.type),
      client_id: "desktop",
      scope: ["api", "offline_access"],
      amr: ["Application"],
    });
  }

  /** The user and device behind a bearer token; any doubt is a 401. */
  authenticate(authorization: string | undefined): { user: User; device: Device } {
    if (this.test.force401 > 0) {
      this.test.force401 -= 1;
      throw unauthorized();
    }
    const token = /^Bearer (.+)$/i.exec(authorization ?? "")?.[1];
    const claims = token ? this.verify(token, "login") : null;
    if (!claims) throw unauthorized();
    const user = this.store.users.get(String(claims.sub));
    const device = this.store.devices.get(String(claims.device));
    if (!user || !device || device.userId !== user.id) throw unauthorized();
    if (claims.sstamp !== user.securityStamp) throw unauthorized();
    return { user, device };
  }

  /** Ends every session of the user: access tokens fail their stamp check, refresh tokens die. */
  resetSecurityStamp(user: User): void {
    user.securityStamp = newSecurityStamp();
    for (const device of this.store.devicesOf(user.id)) this.store.replaceRefreshTokens(device, randomToken());
  }

  touch(user: User): void {
    user.revisionDate = this.now();
  }

  reset(): void {
    for (const release of this.test.heldSyncs) release();
    this.store.clear();
    this.limiter.clear();
    this.settings = { ...defaultSettings(), ...this.initialSettings };
    this.test = new TestState();
  }
}
