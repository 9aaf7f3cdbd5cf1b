import { ApiError, errorMessageFrom, isJsonObject, readResponseBody } from "./apiError";
import { clientHeaders, getDeviceInfo } from "./deviceInfo";
import { encodeForm, FORM_CONTENT_TYPE } from "./formEncoding";
import { decodeJwtClaims } from "./jwt";
import { platformFetch } from "./platformFetch";
import { apiBaseUrl } from "./serverUrl";
import { type AccountTokens, currentTokens, registeredTokenStore, type TokenOwner } from "./tokenStore";

// One refresh per session at a time, keyed by the refresh token it uses, so
// concurrent callers share it and an account switch never joins another's.
const inFlight = new Map<string, Promise<AccountTokens>>();

/** Refreshes the active account's tokens; the new ones are in the token store afterwards. */
export async function refreshAccessToken(): Promise<void> {
  await refreshTokens(currentTokens());
}

/** Refreshes the session these tokens belong to, on its own server, and answers its new tokens. */
export function refreshTokens(tokens: AccountTokens, server = apiBaseUrl()): Promise<AccountTokens> {
  const running = inFlight.get(tokens.refreshToken);
  if (running) return running;
  const refresh = runRefresh(tokens, server).finally(() => inFlight.delete(tokens.refreshToken));
  inFlight.set(tokens.refreshToken, refresh);
  return refresh;
}

/**
 * Only these answers end the session: the server no longer knows the refresh
 * token. A server error, a rate limit or a lost connection says nothing about
 * the session, so the account stays signed in with its cached vault.
 */
function isDefinitiveRefusal(status: number, reply: unknown): boolean {
  if (status === 401) return true;
  return status === 400 && isJsonObject(reply) && reply.error === "invalid_grant";
}

async function runRefresh(tokens: AccountTokens, server: string): Promise<AccountTokens> {
  const owner: TokenOwner = {
    userId: ownerId(tokens.accessToken),
    refreshToken: tokens.refreshToken,
  };
  const device = await getDeviceInfo();
  const response = await platformFetch(`${server}/identity/connect/token`, {
    method: "POST",
    headers: { "Content-Type": FORM_CONTENT_TYPE, ...(await clientHeaders()) },
    body: encodeForm([
      ["grant_type", "refresh_token"],
      ["client_id", device.clientName],
      ["refresh_token", tokens.refreshToken],
    ]),
  });
  const reply = await readResponseBody(response);
  if (!response.ok) {
    if (isDefinitiveRefusal(response.status, reply)) {
      registeredTokenStore()?.onAuthFailure(owner);
      throw new ApiError(errorMessageFrom(reply, "Session expired"), response.status, reply);
    }
    throw new ApiError(errorMessageFrom(reply, `Request failed (${response.status})`), response.status, reply);
  }
  const answer = isJsonObject(reply) ? reply : {};
  if (typeof answer.access_token !== "string") {
    throw new ApiError("Session expired", response.status, reply);
  }
  const fresh: AccountTokens = {
    accessToken: answer.access_token,
    refreshToken: typeof answer.refresh_token === "string" ? answer.refresh_token : tokens.refreshToken,
  };
  registeredTokenStore()?.set(fresh, owner);
  return fresh;
}

function ownerId(accessToken: string): string | null {
  const sub = decodeJwtClaims(accessToken).sub;
  return typeof sub === "string" ? sub : null;
}
