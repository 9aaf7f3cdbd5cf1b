import { ApiError } from "./apiError";

export interface AccountTokens {
  accessToken: string;
  refreshToken: string;
}

/**
 * The account a refresh was started for. Its result belongs to that account
 * only, even when another account has become active meanwhile.
 */
export interface TokenOwner {
  /** The `sub` claim of the access token being replaced, when it has one. */
  userId: string | null;
  /** The refresh token the refresh was made with. */
  refreshToken: string;
}

/** The state store's side of the tokens; the client keeps none between requests. */
export interface TokenStore {
  /** The active account's tokens, or null when no account is active. */
  get(): AccountTokens | null;
  /** Replaces the owner's tokens and persists its record; nothing when that account is gone. */
  set(tokens: AccountTokens, owner: TokenOwner): void;
  /** The server refused the owner's session for good: tell the user and log that account out. */
  onAuthFailure(owner: TokenOwner): void;
  /** The active account's own server address; null or empty when its record has none. */
  serverUrl?(): string | null;
}

let tokenStore: TokenStore | null = null;

export function setTokenStore(store: TokenStore): void {
  tokenStore = store;
}

function notLoggedIn(): ApiError {
  return new ApiError("Not logged in", 401, null);
}

/** The registered store, or null before the store has registered. */
export function registeredTokenStore(): TokenStore | null {
  return tokenStore;
}

/** The active account's tokens; fails with "Not logged in" without them. */
export function currentTokens(): AccountTokens {
  const tokens = tokenStore?.get() ?? null;
  if (!tokens) throw notLoggedIn();
  return tokens;
}
