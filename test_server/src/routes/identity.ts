// /identity: pre-login, registration and the token endpoint (password and refresh grants).
import type { App } from "../app.ts";
import { refuse, unprocessable } from "../errors.ts";
import { JsonReply, formBody, jsonBody, type Ctx, type Router } from "../http.ts";
import { checkPassword, hashPassword } from "../passwords.ts";
import { MemberStatus, newId, newSecurityStamp, randomToken, type Device, type User } from "../store.ts";
import { secondStep } from "../two_factor.ts";
import { checkShape } from "../shape.ts";

const DEFAULT_KDF = { kdf: 0, kdfIterations: 600_000, kdfMemory: null, kdfParallelism: null };

function prelogin(ctx: Ctx) {
  const body = jsonBody(ctx, { email: "string" });
  const user = ctx.app.store.userByEmail(body.email);
  const kdf = user
    ? { kdf: user.kdf, kdfIterations: user.kdfIterations, kdfMemory: user.kdfMemory, kdfParallelism: user.kdfParallelism }
    : DEFAULT_KDF;
  return {
    ...kdf,
    kdfSettings: {
      kdfType: kdf.kdf,
      iterations: kdf.kdfIterations,
      memory: kdf.kdfMemory,
      parallelism: kdf.kdfParallelism,
    },
  };
}

/** A blank hint is no hint. */
export function cleanHint(hint: unknown): string | null {
  if (typeof hint !== "string") return null;
  const trimmed = hint.trim();
  return trimmed === "" ? null : trimmed;
}

export function checkName(name: string): void {
  if ([...name].length > 50) throw refuse("The field Name must be a string with a maximum length of 50.");
}

export function checkKdf(kdf: number, iterations: number, memory: number | null, parallelism: number | null) {
  if (kdf === 0) {
    if (iterations < 100_000) throw refuse("PBKDF2 KDF iterations must be at least 100000.");
    return { kdfMemory: null, kdfParallelism: null };
  }
  if (kdf !== 1) throw refuse("Invalid KDF type");
  if (iterations < 1) throw refuse("Argon2 KDF iterations must be at least 1.");
  if (memory === null) throw refuse("Argon2 memory parameter is required.");
  if (memory < 15 || memory > 1024) throw refuse("Argon2 memory must be between 15 MB and 1024 MB.");
  if (parallelism === null) throw refuse("Argon2 parallelism parameter is required.");
  if (parallelism < 1 || parallelism > 16) throw refuse("Argon2 parallelism must be between 1 and 16.");
  return { kdfMemory: memory, kdfParallelism: parallelism };
}

function register(ctx: Ctx) {
  const { app } = ctx;
  const body = jsonBody(ctx, {
    email: "string",
    masterPasswordHash: "string",
    key: "string",
    name: "string?",
    masterPasswordHint: "string?",
    kdf: "integer?",
    kdfIterations: "integer?",
    kdfMemory: "integer?",
    kdfParallelism: "integer?",
    keys: "object?",
  });
  if (body.keys) checkShape(body.keys, { publicKey: "string", encryptedPrivateKey: "string" });
  const email = String(body.email).toLowerCase();
  if (!email.includes("@")) throw refuse(`User email ${email} is not a valid email address`);
  if (body.name != null) checkName(body.name);
  const hint = cleanHint(body.masterPasswordHint);
  const signups = app.settings.signupsAllowed;
  const refused = () => refuse("Registration not allowed or user already exists");

  let user = app.store.userByEmail(email);
  let acceptInvites = false;
  if (user) {
    if (user.password) throw refused();
    // An invited stub: without mail there is no invitation e-mail to wait for.
    if (!app.settings.mailEnabled) acceptInvites = true;
    else if (!signups) throw refused();
  } else if (!signups) {
    throw refused();
  }

  const kdf = body.kdf ?? DEFAULT_KDF.kdf;
  const kdfIterations = body.kdfIterations ?? DEFAULT_KDF.kdfIterations;
  const argon = checkKdf(kdf, kdfIterations, body.kdfMemory ?? null, body.kdfParallelism ?? null);

  user ??= newUser(app, email, ctx.seedId);
  Object.assign(user, {
    kdf,
    kdfIterations,
    ...argon,
    password: hashPassword(body.masterPasswordHash, app.settings.passwordIterations),
    key: body.key,
    hint,
    securityStamp: newSecurityStamp(),
  });
  if (body.name != null) user.name = body.name;
  if (body.keys) {
    user.privateKey = body.keys.encryptedPrivateKey;
    user.publicKey = body.keys.publicKey;
  }
  app.store.users.set(user.id, user);
  if (acceptInvites) {
    for (const m of app.store.membershipsOf(user.id)) {
      if (m.status === MemberStatus.Invited) m.status = MemberStatus.Accepted;
    }
  }
  app.touch(user);
  return { object: "register", captchaBypassToken: "" };
}

/** A user record for an e-mail; invitations make such stubs before the person registers. */
export function newUser(app: App, email: string, id = newId()): User {
  const now = app.now();
  return {
    id,
    email: email.toLowerCase(),
    name: email.toLowerCase(),
    password: null,
    key: null,
    privateKey: null,
    publicKey: null,
    ...DEFAULT_KDF,
    hint: null,
    securityStamp: newSecurityStamp(),
    creationDate: now,
    revisionDate: now,
    authenticator: null,
    emailTwoFactor: null,
  };
}

/** Form fields by name, case and underscores ignored (device_type = deviceType). */
function formFields(ctx: Ctx): Map<string, string> {
  const fields = new Map<string, string>();
  for (const [k, v] of formBody(ctx)) fields.set(k.toLowerCase().replace(/_/g, ""), v);
  return fields;
}

function optionalInteger(fields: Map<string, string>, name: string): number | null {
  const value = fields.get(name);
  if (value === undefined) return null;
  if (!/^-?\d+$/.test(value.trim())) throw unprocessable();
  return Number(value);
}

export function tokenResponse(app: App, user: User, device: Device, twoFactorToken: string | null) {
  const reply: Record<string, unknown> = {
    access_token: app.accessToken(user, device),
    expires_in: app.settings.tokenLifetimeSeconds,
    token_type: "Bearer",
    refresh_token: device.refreshToken,
    PrivateKey: user.privateKey,
    Kdf: user.kdf,
    KdfIterations: user.kdfIterations,
    KdfMemory: user.kdfMemory,
    KdfParallelism: user.kdfParallelism,
    ResetMasterPassword: false,
    ForcePasswordReset: false,
    MasterPasswordPolicy: { Object: "masterPasswordPolicy" },
    scope: "api offline_access",
    UserDecryptionOptions: { HasMasterPassword: user.password !== null, Object: "userDecryptionOptions" },
  };
  if (user.key) reply.Key = user.key;
  if (twoFactorToken) reply.TwoFactorToken = twoFactorToken;
  return reply;
}

/** The device a login comes from: the known one with this identifier, or a new one. */
export function deviceFor(app: App, user: User, identifier: string, name: string, type: number): Device {
  const known = app.store.deviceOf(user.id, identifier);
  if (known) {
    known.name = name;
    known.type = type;
    return known;
  }
  return { id: newId(), userId: user.id, identifier, name, type, refreshToken: randomToken(), remember: null };
}

function passwordGrant(ctx: Ctx, fields: Map<string, string>) {
  const { app } = ctx;
  const required: Array<[string, string]> = [
    ["clientid", "client_id"],
    ["password", "password"],
    ["scope", "scope"],
    ["username", "username"],
    ["deviceidentifier", "device_identifier"],
    ["devicename", "device_name"],
    ["devicetype", "device_type"],
  ];
  for (const [key, label] of required) {
    if (!fields.has(key)) throw refuse(`${label} cannot be blank`);
  }
  const provider = optionalInteger(fields, "twofactorprovider");
  const remember = optionalInteger(fields, "twofactorremember") ?? 0;
  if (fields.get("scope") !== "api offline_access") throw refuse("Scope not supported");
  if (app.settings.rateLimit) app.limiter.check(ctx.ip);

  const wrong = () => refuse("Username or password is incorrect. Try again");
  const user = app.store.userByEmail(fields.get("username")!.trim());
  if (!user || !checkPassword(fields.get("password")!, user.password)) throw wrong();

  const deviceType = Number.parseInt(fields.get("devicetype")!, 10);
  if (Number.isNaN(deviceType)) throw refuse("Invalid type");
  const device = deviceFor(app, user, fields.get("deviceidentifier")!, fields.get("devicename")!, deviceType);
  const twoFactorToken = secondStep(app, ctx, user, device, {
    token: fields.get("twofactortoken") ?? null,
    provider,
    remember,
  });
  app.store.devices.set(device.id, device);
  return tokenResponse(app, user, device, twoFactorToken);
}

async function refreshGrant(ctx: Ctx, fields: Map<string, string>) {
  const { app } = ctx;
  const token = fields.get("refreshtoken");
  if (token === undefined) throw refuse("refresh_token cannot be blank");
  app.test.refreshCount += 1;
  if (app.test.refreshDelayMs > 0) await new Promise((r) => setTimeout(r, app.test.refreshDelayMs));
  const refused = new JsonReply(400, { error: "invalid_grant" });
  if (app.test.refreshFailure === "invalid_grant") return refused;
  if (app.test.refreshFailure === "server_error") throw refuse("Internal server error", 500);
  const device = app.store.deviceByRefreshToken(token);
  const user = device && app.store.users.get(device.userId);
  if (!device || !user) return refused;
  app.store.rotateRefreshToken(device, randomToken());
  return {
    access_token: app.accessToken(user, device),
    refresh_token: device.refreshToken,
    expires_in: app.settings.tokenLifetimeSeconds,
    token_type: "Bearer",
    scope: "api offline_access",
  };
}

async function connectToken(ctx: Ctx) {
  const fields = formFields(ctx);
  const grant = fields.get("granttype");
  if (grant === undefined) throw unprocessable();
  if (grant === "password") return passwordGrant(ctx, fields);
  if (grant === "refresh_token") return refreshGrant(ctx, fields);
  throw refuse("Invalid type");
}

export function identityRoutes(router: Router): void {
  router
    .add("POST", "/identity/accounts/prelogin", prelogin, { auth: false })
    .add("POST", "/identity/accounts/register", register, { auth: false })
    .add("POST", "/identity/connect/token", connectToken, { auth: false });
}
