import { ApiError, errorMessageFrom, readReply } from "./apiError";
import { checkedAnswer, type RefusalError } from "./checkedAnswer";
import { clientHeaders } from "./deviceInfo";
import { tokenExpiresSoon } from "./jwt";
import { discardBody, type TakenBody } from "./host";
import { platformFetch, type PlatformRequest } from "./platformFetch";
import type { ExpectedAnswer } from "./replyShape";
import { refreshTokens } from "./refreshAccessToken";
import { apiBaseUrl, serverTarget } from "./serverUrl";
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

const refusedRequest: RefusalError = ({ status, body }) => new ApiError(errorMessageFrom(body, `Request failed (${status})`), status, body);

/**
 * A request to the server, the one road every endpoint takes: it names the
 * answer it expects (a record of a shape, an empty body, …), so a success
 * status with anything else (a proxy's page, a cut-off body) fails as
 * unreadable instead of passing for done.
 */
export async function apiRequest<T>(
  method: string,
  path: string,
  expected: ExpectedAnswer<T>,
  options: ApiRequestOptions = {},
): Promise<T> {
  return checkedAnswer(await send(method, path, options), expected, refusedRequest);
}

/** A reply's body that is not read yet: here, or handed over to a worker that reads it as it comes. */
export interface UnreadBody {
  bytes(): Promise<Uint8Array>;
  /** The body handed over unread; null where only this thread can read it. */
  takeBody(): TakenBody | null;
  /** Releases a body that will not be read. */
  discard(): void;
}

/**
 * A read whose reply's body is left unread: for a reply too large to parse on
 * the page's thread. A success status, or the server's refusal thrown; the
 * body's reader checks what it gets, and a write cannot take this road.
 */
export async function apiRequestBody(
  method: "GET",
  path: string,
  options: Omit<ApiRequestOptions, "body" | "raw"> = {},
): Promise<UnreadBody> {
  const response = await send(method, path, options);
  if (!response.ok) throw refusedRequest(await readReply(response));
  return {
    bytes: () => response.bytes(),
    takeBody: () => response.takeBody?.() ?? null,
    discard: () => discardBody(response),
  };
}

async function send(method: string, path: string, options: ApiRequestOptions) {
  // Read before the first wait: the request belongs to the account active when it was made.
  const base = options.server ?? apiBaseUrl();
  // Tokens never leave for another origin, whatever address a reply handed us.
  const { url, tokensMayGo } = serverTarget(path, base);
  const auth = (options.auth ?? true) && tokensMayGo;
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
