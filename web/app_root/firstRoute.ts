import type { SessionStatus } from "../app_state";

/**
 * The route a page opened without one starts on, or null to keep the URL.
 * Chosen before the router mounts: a redirect made by the router paints an
 * empty frame between the start-up spinner and the first screen.
 */
export function firstRoutePath(status: SessionStatus, hash: string): string | null {
  const path = hash.replace(/^#/, "").split("?")[0];
  if (path !== "" && path !== "/") return null;
  if (status === "loggedOut") return "/login";
  // The lock screen shows at every path; unlocking then leads on as usual.
  if (status === "locked") return null;
  return "/vault";
}
