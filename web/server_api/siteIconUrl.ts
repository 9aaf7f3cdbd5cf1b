import { apiBaseUrl } from "./serverUrl";

/** The server's icon address for a login's website, or null when there is none to show. */
export function siteIconUrl(uri: string): string | null {
  let host: string;
  try {
    host = new URL(uri.includes("://") ? uri : `https://${uri}`).hostname;
  } catch {
    return null;
  }
  if (!host.includes(".")) return null;
  return `${apiBaseUrl()}/icons/${host}/icon.png`;
}
