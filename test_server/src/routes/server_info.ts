// /api/config and /api/version.
import type { Ctx, Router } from "../http.ts";

/** The client API version this server speaks. */
export const API_VERSION = "2025.6.0";
/** The server's own version. */
export const SERVER_VERSION = "1.34.1";

function config(ctx: Ctx) {
  const base = ctx.app.baseUrl;
  return {
    version: API_VERSION,
    gitHash: null,
    server: { name: "Vaultwarden", url: null },
    settings: { disableUserRegistration: !ctx.app.settings.signupsAllowed },
    environment: {
      vault: base,
      api: `${base}/api`,
      identity: `${base}/identity`,
      notifications: `${base}/notifications`,
      sso: "",
      cloudRegion: null,
    },
    push: { pushTechnology: 0, vapidPublicKey: null },
    featureStates: {},
    object: "config",
  };
}

export function serverInfoRoutes(router: Router): void {
  router.add("GET", "/api/config", config, { auth: false }).add("GET", "/api/version", () => SERVER_VERSION, { auth: false });
}
