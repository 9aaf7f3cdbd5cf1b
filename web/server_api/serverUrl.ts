import { DEFAULT_SERVER_URL } from "./appInfo";
import { readStored, writeStored } from "./clientStorage";
import { registeredTokenStore } from "./tokenStore";

const SERVER_URL_KEY = "qk.serverUrl";

export function normalizeServerUrl(text: string): string {
  const trimmed = text.trim().replace(/\/+$/, "");
  if (trimmed === "" || /^https?:\/\//i.test(trimmed)) return trimmed;
  return `https://${trimmed}`;
}

// A word and a colon not followed by a port number: "ftp:", "mailto:", "http:" (but not "localhost:8080").
const SCHEME = /^([a-z][a-z0-9+.-]*):(?!\d)/i;
const NOT_AN_ADDRESS = "This is not a server address. Enter one like https://vault.example.com.";

/**
 * Why a typed server address cannot be used, or null when it can: an http or
 * https address with a host, and an optional port and path. Without a scheme
 * https is meant. The web view and the host refuse the rest later, with less
 * helpful words, or read it as another address than the one typed.
 */
export function serverUrlProblem(text: string): string | null {
  const trimmed = text.trim();
  if (/\s/.test(trimmed)) return "A server address has no spaces.";
  const scheme = SCHEME.exec(trimmed)?.[1];
  if (scheme !== undefined && !/^https?$/i.test(scheme)) return "Only http:// and https:// addresses can be used.";
  const address = scheme === undefined ? `https://${trimmed}` : trimmed;
  // The URL parser would skip extra slashes and turn backslashes around, reading another host than the one shown.
  if (!/^https?:\/\/[^/\\]/i.test(address) || address.includes("\\")) return NOT_AN_ADDRESS;
  const authority = address.slice(address.indexOf("//") + 2).split(/[/?#]/)[0];
  if (authority.includes("@")) return "A server address has no user name or password.";
  if (/[?#]/.test(address)) return "A server address has no query (?) or fragment (#).";
  try {
    new URL(address);
  } catch {
    return NOT_AN_ADDRESS;
  }
  return null;
}

/** True for a plain-http address of a host other than this machine: what is sent there travels unencrypted. */
export function travelsUnencrypted(address: string): boolean {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  if (url.protocol !== "http:") return false;
  const host = url.hostname;
  return !(host === "localhost" || host === "[::1]" || /^127\.\d+\.\d+\.\d+$/.test(host));
}

export function hasBuiltInServerUrl(): boolean {
  return DEFAULT_SERVER_URL !== "";
}

/** The address picker's value: the server of a new login or registration. */
export function getServerUrl(): string {
  if (hasBuiltInServerUrl()) return DEFAULT_SERVER_URL;
  return readStored(SERVER_URL_KEY) ?? "";
}

/** Stores the normalised address; one that `serverUrlProblem` refuses is not stored. */
export function setServerUrl(text: string): void {
  const problem = serverUrlProblem(text);
  if (problem !== null) throw new Error(problem);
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

/** Only these count as absolute addresses. */
function isAbsoluteUrl(pathOrUrl: string): boolean {
  return /^https?:\/\//i.test(pathOrUrl);
}

export const NOT_A_SERVER_PATH = "The server handed out an address that is neither a path on it nor a web address; nothing was sent there.";

/**
 * The address of a path on the server ("/" and not "//" first) or an absolute
 * http(s) address as given. Anything else is refused before a request: glued
 * onto the server's address, "@host/…" would name another host.
 */
export function serverAddress(pathOrUrl: string, base = apiBaseUrl()): string {
  if (isAbsoluteUrl(pathOrUrl)) return pathOrUrl;
  const joined = base + pathOrUrl;
  const origin = originOf(base);
  if (!/^\/(?![/\\])/.test(pathOrUrl) || (origin !== null && originOf(joined) !== origin)) throw new Error(NOT_A_SERVER_PATH);
  return joined;
}

/**
 * Where a request goes, and whether the account's tokens may go with it: only
 * to the server's own origin, which a path is on once `serverAddress` took it.
 */
export function serverTarget(pathOrUrl: string, base = apiBaseUrl()): { url: string; tokensMayGo: boolean } {
  const url = serverAddress(pathOrUrl, base);
  const origin = originOf(url);
  return { url, tokensMayGo: !isAbsoluteUrl(pathOrUrl) || (origin !== null && origin === originOf(base)) };
}

function originOf(url: string): string | null {
  try {
    return new URL(url).origin;
  } catch {
    return null;
  }
}
