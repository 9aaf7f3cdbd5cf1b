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

export function imagePolicy(serverUrl: string): string | null {
  const source = iconSource(serverUrl);
  return source === null ? null : `img-src 'self' ${source}`;
}

export function applyImagePolicy(head: HTMLElement = document.head): void {
  const policy = imagePolicy(getServerUrl());
  if (policy === null) return;
  const meta = document.createElement("meta");
  meta.httpEquiv = "Content-Security-Policy";
  meta.content = policy;
  head.prepend(meta);
}
