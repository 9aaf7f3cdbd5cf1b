// The whole address of a server, scheme included: one that speaks plain http
// must show as such. Text that is no absolute URL comes back unchanged.
export function serverAddressText(text: string): string {
  try {
    const url = new URL(text);
    if (url.origin === "null") return text;
    return (url.origin + url.pathname).replace(/\/+$/, "");
  } catch {
    return text;
  }
}
