import { appStore } from "../app_state";
import { getServerUrl } from "../server_api";

// The page's static policy admits images from any web address, since the
// server is not known when the page is built. Once it is known, a second policy
// narrows images to the page's own files and the server's icon endpoint; a
// browser enforces both policies, so only images both allow are loaded.
export function iconSource(serverUrl: string): string | null {
  let url: URL;
  try {
    url = new URL(serverUrl);
  } catch {
    return null;
  }
  if (url.protocol !== "https:" && url.protocol !== "http:") return null;
  const path = url.pathname.replace(/\/+$/, "");
  // Separators of the policy text must never come from the address.
  if (/[;,\s'"]/.test(path)) return `${url.origin}/`;
  return `${url.origin}${path}/icons/`;
}

/** The policy for icons of these servers; null when none of them is a web address. */
export function imagePolicy(...serverUrls: string[]): string | null {
  const sources = [...new Set(serverUrls.map(iconSource).filter((source) => source !== null))];
  return sources.length === 0 ? null : `img-src 'self' ${sources.join(" ")}`;
}

/** Icons come from each account's own server, so every stored account's server is admitted, and the picker's. */
export function applyImagePolicy(head: HTMLElement = document.head): void {
  const policy = imagePolicy(getServerUrl(), ...appStore.getState().accounts.map((account) => account.serverUrl));
  if (policy === null) return;
  const meta = document.createElement("meta");
  meta.httpEquiv = "Content-Security-Policy";
  meta.content = policy;
  head.prepend(meta);
}
