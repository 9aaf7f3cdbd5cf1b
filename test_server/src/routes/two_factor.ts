// /api/two-factor/send-email-login: the client asks for the e-mail login code.
import { refuse } from "../errors.ts";
import { jsonBody, type Ctx, type Router } from "../http.ts";
import { checkPassword } from "../passwords.ts";
import { sendEmailCode } from "../two_factor.ts";

function sendEmailLogin(ctx: Ctx) {
  const { app } = ctx;
  const body = jsonBody(ctx, { email: "string", masterPasswordHash: "string?", deviceIdentifier: "string?" });
  if (app.settings.rateLimit) app.limiter.check(ctx.ip);
  const user = app.store.userByEmail(body.email);
  if (!user || !checkPassword(body.masterPasswordHash ?? "", user.password)) {
    throw refuse("Username or password is incorrect. Try again");
  }
  sendEmailCode(app, user);
}

export function twoFactorRoutes(router: Router): void {
  router.add("POST", "/api/two-factor/send-email-login", sendEmailLogin, { auth: false });
}
