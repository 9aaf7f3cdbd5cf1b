// Two-step login: the demand, the authenticator and e-mail codes, and the
// remember token kept per device.
import { randomInt, timingSafeEqual } from "node:crypto";
import type { App } from "./app.ts";
import { clientAtLeast } from "./client_version.ts";
import { refuse } from "./errors.ts";
import { JsonReply, type Ctx } from "./http.ts";
import { Provider, randomToken, type Device, type User } from "./store.ts";
import { base32Decode, timeStep, totpForStep } from "./totp.ts";

const EMAIL_CODE_LIFETIME_MS = 600_000;
const EMAIL_CODE_TRIES = 3;
const REMEMBER_LIFETIME_MS = 30 * 24 * 3600 * 1000;

export function providersOf(user: User): number[] {
  const providers: number[] = [];
  if (user.authenticator) providers.push(Provider.Authenticator);
  if (user.emailTwoFactor) providers.push(Provider.Email);
  return providers;
}

/** The masked address shown next to the e-mail provider: two letters, then stars. */
export function obscureEmail(email: string): string {
  const at = email.lastIndexOf("@");
  const name = [...email.slice(0, at)];
  const shown = name.length <= 3 ? "*".repeat(name.length) : name.slice(0, 2).join("") + "*".repeat(name.length - 2);
  return `${shown}@${email.slice(at + 1)}`;
}

export function sendEmailCode(app: App, user: User): void {
  if (!user.emailTwoFactor) throw refuse("Two factor not found");
  const code = randomInt(0, 1_000_000).toString().padStart(6, "0");
  user.emailTwoFactor = { code, sentAt: app.now(), attempts: 0 };
  app.test.lastEmailCode = { email: user.email, code };
}

function demand(app: App, ctx: Ctx, user: User): JsonReply {
  const providers = providersOf(user);
  const details: Record<string, unknown> = {};
  for (const p of providers) {
    details[String(p)] = null;
    if (p === Provider.Email) {
      // Newer clients ask for the code themselves.
      if (providers.length === 1 && !clientAtLeast(ctx, "2025.5.0")) sendEmailCode(app, user);
      details[String(p)] = { Email: obscureEmail(user.email) };
    }
  }
  return new JsonReply(400, {
    error: "invalid_grant",
    error_description: "Two factor required.",
    TwoFactorProviders: providers.map(String),
    TwoFactorProviders2: details,
    MasterPasswordPolicy: { Object: "masterPasswordPolicy" },
  });
}

function sameText(a: string, b: string): boolean {
  const x = Buffer.from(a);
  const y = Buffer.from(b);
  return x.length === y.length && timingSafeEqual(x, y);
}

function checkAuthenticator(app: App, ctx: Ctx, user: User, code: string): void {
  const auth = user.authenticator!;
  const secret = base32Decode(auth.secret);
  if (!secret) throw refuse("Invalid TOTP secret");
  const now = app.now();
  const invalid = () =>
    refuse(`Invalid TOTP code! Server time: ${new Date(now).toISOString().slice(0, 19).replace("T", " ")} UTC IP: ${ctx.ip}`);
  const current = timeStep(now);
  for (const step of [current - 1, current, current + 1]) {
    if (totpForStep(secret, step) !== code) continue;
    // A step at or before the last one used is a replay.
    if (step <= auth.lastUsedStep) throw invalid();
    auth.lastUsedStep = step;
    return;
  }
  throw invalid();
}

function checkEmailCode(app: App, ctx: Ctx, user: User, code: string): void {
  const data = user.emailTwoFactor!;
  if (data.code === null) throw refuse("No token available");
  if (!sameText(data.code, code)) {
    data.attempts += 1;
    if (data.attempts >= EMAIL_CODE_TRIES) data.code = null;
    throw refuse(`Token is invalid! IP: ${ctx.ip}`);
  }
  data.code = null;
  if (data.sentAt + EMAIL_CODE_LIFETIME_MS < app.now()) throw refuse("Token has expired");
}

export interface TwoStepFields {
  token: string | null;
  provider: number | null;
  remember: number;
}

/**
 * Runs the second step of a password login. Returns the new remember token when
 * one is to be issued; throws the demand or the refusal otherwise.
 */
export function secondStep(app: App, ctx: Ctx, user: User, device: Device, fields: TwoStepFields): string | null {
  const providers = providersOf(user);
  if (providers.length === 0) return null;
  if (fields.token === null) throw demand(app, ctx, user);
  const selected = fields.provider ?? providers[0];
  let remember = fields.remember;
  if (selected === Provider.Remember) {
    const stored = device.remember;
    if (!stored || stored.expires < app.now() || !sameText(stored.token, fields.token)) {
      device.remember = null;
      throw demand(app, ctx, user);
    }
    remember = 1;
  } else if (!providers.includes(selected)) {
    throw refuse("Two factor doesn't exist");
  } else if (selected === Provider.Authenticator) {
    checkAuthenticator(app, ctx, user, fields.token);
  } else {
    checkEmailCode(app, ctx, user, fields.token);
  }
  if (remember === 1) {
    device.remember = { token: randomToken(180), expires: app.now() + REMEMBER_LIFETIME_MS };
    return device.remember.token;
  }
  device.remember = null;
  return null;
}
