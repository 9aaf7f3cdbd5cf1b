import { ApiError, errorMessageFrom, readResponseBody } from "./apiError";
import { clientHeaders } from "./deviceInfo";
import { tokenExpiresSoon } from "./jwt";
import { platformFetch, type PlatformRequest } from "./platformFetch";
import { refreshTokens } from "./refreshAccessToken";
import { apiBaseUrl, isAbsoluteUrl, isServerAddress, serverAddress } from "./serverUrl";
import { currentTokens } from "./tokenStore";

export interface ApiRequestOptions {
  /** Bearer token, refresh before expiry and one retry after 401; on by default. */
  auth?: boolean;
  headers?: Record<string, string>;
  /** Sent as JSON; wins over `raw`. */
  body?: unknown;
  /** Passed to the transport unchanged (multipart uploads). */
  raw?: PlatformRequest["body"];
  /** The server to ask instead of the active account's (a new login asks the picker's). */
  server?: string;
}

/** Adds or replaces a header, matching its name in any case, keeping the order. */
function putHeader(headers: Record<string, string>, name: string, value: string): void {
  const existing = Object.keys(headers).find((key) => key.toLowerCase() === name.toLowerCase());
  if (existing !== undefined) delete headers[existing];
  headers[name] = value;
}

/** A JSON request to the server; answers the parsed reply (null for an empty one). */
export async function apiRequest<T = unknown>(method: string, path: string, options: ApiRequestOptions = {}): Promise<T> {
  const response = await send(method, path, options);
  const reply = await readResponseBody(response);
  if (!response.ok) {
    throw new ApiError(errorMessageFrom(reply, `Request failed (${response.status})`), response.status, reply);
  }
  return reply as T;
}

/** The same request answered with the reply's bytes, unread: for a reply too large to parse on the page's thread. */
export async function apiRequestBytes(method: string, path: string, options: ApiRequestOptions = {}): Promise<Uint8Array> {
  const response = await send(method, path, options);
  if (!response.ok) {
    const reply = await readResponseBody(response);
    throw new ApiError(errorMessageFrom(reply, `Request failed (${response.status})`), response.status, reply);
  }
  return response.bytes();
}

async function send(method: string, path: string, options: ApiRequestOptions) {
  // Read before the first wait: the request belongs to the account active when it was made.
  const base = options.server ?? apiBaseUrl();
  const url = serverAddress(path, base);
  // Tokens never leave for another origin, whatever address a reply handed us.
  const auth = (options.auth ?? true) && (!isAbsoluteUrl(path) || isServerAddress(url, base));
  let tokens = auth ? currentTokens() : null;

  const headers: Record<string, string> = { Accept: "application/json", ...(await clientHeaders()) };
  for (const [name, value] of Object.entries(options.headers ?? {})) putHeader(headers, name, value);

  if (tokens && tokenExpiresSoon(tokens.accessToken)) tokens = await refreshTokens(tokens, base);
  if (tokens) putHeader(headers, "Authorization", `Bearer ${tokens.accessToken}`);

  let body = options.raw;
  if (options.body !== undefined) {
    putHeader(headers, "Content-Type", "application/json; charset=utf-8");
    body = JSON.stringify(options.body);
  }

  let response = await platformFetch(url, { method, headers, body });
  if (response.status === 401 && tokens) {
    tokens = await refreshTokens(tokens, base);
    putHeader(headers, "Authorization", `Bearer ${tokens.accessToken}`);
    response = await platformFetch(url, { method, headers, body });
  }
  return response;
}
