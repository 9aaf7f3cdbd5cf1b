// The host of an absolute URL, with its port when it is not the scheme's
// default; any other text comes back unchanged.
export function urlHost(text: string): string {
  try {
    return new URL(text).host || text;
  } catch {
    return text;
  }
}
