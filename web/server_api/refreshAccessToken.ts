import { ApiError, errorMessageFrom, isJsonObject } from "./apiError";
import { tokenRequest } from "./checkedAnswer";
import { clientHeaders, getDeviceInfo } from "./deviceInfo";
import { encodeForm, FORM_CONTENT_TYPE } from "./formEncoding";
import { decodeJwtClaims } from "./jwt";
import { recordOf } from "./replyShape";
import { apiBaseUrl } from "./serverUrl";
import { type AccountTokens, currentTokens, registeredTokenStore, type TokenOwner } from "./tokenStore";

const REFRESHED = recordOf<{ access_token: string; refresh_token?: string | null }>({ access_token: "string", refresh_token: "string?" });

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
  const request = {
    method: "POST",
    headers: { "Content-Type": FORM_CONTENT_TYPE, ...(await clientHeaders()) },
    body: encodeForm([
      ["grant_type", "refresh_token"],
      ["client_id", device.clientName],
      ["refresh_token", tokens.refreshToken],
    ]),
  };
  const answer = await tokenRequest(`${server}/identity/connect/token`, request, REFRESHED, ({ status, body }) => {
    if (!isDefinitiveRefusal(status, body)) return new ApiError(errorMessageFrom(body, `Request failed (${status})`), status, body);
    registeredTokenStore()?.onAuthFailure(owner);
    return new ApiError(errorMessageFrom(body, "Session expired"), status, body);
  });
  const fresh: AccountTokens = {
    accessToken: answer.access_token,
    refreshToken: answer.refresh_token ?? tokens.refreshToken,
  };
  registeredTokenStore()?.set(fresh, owner);
  return fresh;
}

function ownerId(accessToken: string): string | null {
  const sub = decodeJwtClaims(accessToken).sub;
  return typeof sub === "string" ? sub : null;
}
