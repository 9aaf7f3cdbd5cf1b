import { DEFAULT_SERVER_URL } from "./appInfo";
import { readStored, writeStored } from "./clientStorage";

const SERVER_URL_KEY = "qk.serverUrl";

export function normalizeServerUrl(text: string): string {
  const trimmed = text.trim().replace(/\/+$/, "");
  if (trimmed === "" || /^https?:\/\//i.test(trimmed)) return trimmed;
  return `https://${trimmed}`;
}

export function hasBuiltInServerUrl(): boolean {
  return DEFAULT_SERVER_URL !== "";
}

export function getServerUrl(): string {
  if (hasBuiltInServerUrl()) return DEFAULT_SERVER_URL;
  return readStored(SERVER_URL_KEY) ?? "";
}

export function setServerUrl(text: string): void {
  writeStored(SERVER_URL_KEY, normalizeServerUrl(text));
}

/** Every server request goes here, whichever account is active. */
export function apiBaseUrl(): string {
  return getServerUrl();
}

/** Only these count as absolute addresses; anything else is a path on the server. */
export function isAbsoluteUrl(pathOrUrl: string): boolean {
  return /^https?:\/\//i.test(pathOrUrl);
}

export function serverAddress(pathOrUrl: string): string {
  return isAbsoluteUrl(pathOrUrl) ? pathOrUrl : apiBaseUrl() + pathOrUrl;
}

/** True when the address lies on the configured server, so it may see our tokens. */
export function isServerAddress(url: string): boolean {
  const base = apiBaseUrl();
  if (base === "") return false;
  try {
    return new URL(url).origin === new URL(base).origin;
  } catch {
    return false;
  }
}
