// /api/accounts: hint, profile, master-password change and account deletion.
import type { App } from "../app.ts";
import { refuse } from "../errors.ts";
import { jsonBody, type Ctx, type Router } from "../http.ts";
import { checkPassword, hashPassword } from "../passwords.ts";
import { MemberStatus, MemberType, type User } from "../store.ts";
import { profileJson } from "../views.ts";
import { checkName, cleanHint } from "./identity.ts";

const NO_HINT = "Sorry, you have no password hint...";

function passwordHint(ctx: Ctx) {
  const { app } = ctx;
  const body = jsonBody(ctx, { email: "string" });
  const { mailEnabled, showPasswordHint } = app.settings;
  if (!mailEnabled && !showPasswordHint) throw refuse("This server is not configured to provide password hints.");
  const user = app.store.userByEmail(body.email);
  // With mail the answer is the same whether or not the account exists.
  if (mailEnabled) return undefined;
  if (!user || !user.hint) throw refuse(NO_HINT);
  throw refuse(`Your password hint is: ${user.hint}`);
}

function updateProfile(ctx: Ctx) {
  const body = jsonBody(ctx, { name: "string", masterPasswordHint: "string?", culture: "string?" });
  checkName(body.name);
  ctx.user.name = body.name;
  ctx.app.touch(ctx.user);
  return profileJson(ctx.app, ctx.user);
}

/** Checks the master-password hash sent to confirm a sensitive action. */
export function confirmPassword(user: User, hash: unknown): void {
  if (typeof hash !== "string" || !checkPassword(hash, user.password)) throw refuse("Invalid password");
}

function changePassword(ctx: Ctx) {
  const { app, user } = ctx;
  const body = jsonBody(ctx, {
    masterPasswordHash: "string",
    newMasterPasswordHash: "string",
    masterPasswordHint: "string?",
    key: "string",
  });
  confirmPassword(user, body.masterPasswordHash);
  user.hint = cleanHint(body.masterPasswordHint);
  user.password = hashPassword(body.newMasterPasswordHash, app.settings.passwordIterations);
  user.key = body.key;
  app.resetSecurityStamp(user);
  app.touch(user);
}

export function isLastOwner(app: App, userId: string, organizationId: string): boolean {
  const owners = app.store.membersOf(organizationId).filter((m) => m.type === MemberType.Owner && m.status === MemberStatus.Confirmed);
  return owners.length <= 1 && owners.some((m) => m.userId === userId);
}

function deleteAccount(ctx: Ctx) {
  const { app, user } = ctx;
  const body = jsonBody(ctx, { masterPasswordHash: "string?", otp: "string?" });
  confirmPassword(user, body.masterPasswordHash);
  for (const m of app.store.membershipsOf(user.id)) {
    if (isLastOwner(app, user.id, m.organizationId)) throw refuse("Can't delete last owner");
  }
  app.store.deleteUser(user.id);
}

export function accountRoutes(router: Router): void {
  router
    .add("POST", "/api/accounts/password-hint", passwordHint, { auth: false })
    .add("GET", "/api/accounts/profile", (ctx) => profileJson(ctx.app, ctx.user))
    .add("PUT", "/api/accounts/profile", updateProfile)
    .add("POST", "/api/accounts/profile", updateProfile)
    .add("POST", "/api/accounts/password", changePassword)
    .add("DELETE", "/api/accounts", deleteAccount);
}
