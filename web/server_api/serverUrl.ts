import { DEFAULT_SERVER_URL } from "./appInfo";
import { readStored, writeStored } from "./clientStorage";
import { registeredTokenStore } from "./tokenStore";

const SERVER_URL_KEY = "qk.serverUrl";

export function normalizeServerUrl(text: string): string {
  const trimmed = text.trim().replace(/\/+$/, "");
  if (trimmed === "" || /^https?:\/\//i.test(trimmed)) return trimmed;
  return `https://${trimmed}`;
}

export function hasBuiltInServerUrl(): boolean {
  return DEFAULT_SERVER_URL !== "";
}

/** The address picker's value: the server of a new login or registration. */
export function getServerUrl(): string {
  if (hasBuiltInServerUrl()) return DEFAULT_SERVER_URL;
  return readStored(SERVER_URL_KEY) ?? "";
}

export function setServerUrl(text: string): void {
  writeStored(SERVER_URL_KEY, normalizeServerUrl(text));
}

/**
 * The server of the active account's requests: the address recorded with it,
 * so its tokens never go to whatever the picker shows; the picker's value for
 * a record that has none.
 */
export function apiBaseUrl(): string {
  return registeredTokenStore()?.serverUrl?.() || getServerUrl();
}

/** Only these count as absolute addresses; anything else is a path on the server. */
export function isAbsoluteUrl(pathOrUrl: string): boolean {
  return /^https?:\/\//i.test(pathOrUrl);
}

export function serverAddress(pathOrUrl: string, base = apiBaseUrl()): string {
  return isAbsoluteUrl(pathOrUrl) ? pathOrUrl : base + pathOrUrl;
}

/** True when the address lies on the account's server, so it may see its tokens. */
export function isServerAddress(url: string, base = apiBaseUrl()): boolean {
  if (base === "") return false;
  try {
    return new URL(url).origin === new URL(base).origin;
  } catch {
    return false;
  }
}
