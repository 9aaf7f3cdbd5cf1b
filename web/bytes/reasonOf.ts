// The text a caught failure carries, for every floor of the page: the store
// and the roads under it put it into their own messages and worker replies,
// and the screens show it (through the kit's `errorMessage`).

/**
 * An Error's message or a thrown text, unchanged (a transport failure's two
 * lines stay two lines). A failure that carries no text of its own gives
 * `fallback`, or without one the thrown value as text.
 */
export function reasonOf(error: unknown, fallback?: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error) return error;
  return fallback ?? String(error);
}

/**
 * A sentence around a caught failure's text. `say` is given its first line
 * (a transport failure's summary); the lines beneath it (the transport's own
 * text) stay beneath the whole sentence, as every message shows them.
 */
export function reasonWithin(error: unknown, say: (reason: string) => string, fallback?: string): string {
  const text = reasonOf(error, fallback);
  const cut = text.indexOf("\n");
  return cut < 0 ? say(text) : `${say(text.slice(0, cut))}\n${text.slice(cut + 1)}`;
}
