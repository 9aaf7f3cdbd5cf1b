// The clipboard through the host, with the web view's own clipboard as the
// fallback for writing.
import { hasHost, hostBinding, hostCall } from "../host_bindings";

export async function writeClipboard(text: string): Promise<void> {
  try {
    await hostCall(async () => (await hostBinding("clipboard")).writeText(text));
  } catch (error) {
    console.warn("Host clipboard failed, using the page's clipboard", error);
    const clipboard = globalThis.navigator?.clipboard;
    if (!clipboard) throw new Error("No clipboard available", { cause: error });
    await clipboard.writeText(text);
  }
}

/** The clipboard's text, or null when it cannot be read. */
async function readClipboard(): Promise<string | null> {
  try {
    const text: unknown = await hostCall(async () => (await hostBinding("clipboard")).readText());
    return typeof text === "string" ? text : null;
  } catch {
    return null;
  }
}

/**
 * Clears a value this program copied, unless the user has copied something
 * else since. The host empties the clipboard only while it still holds what
 * Quillock wrote, which also covers a clipboard that cannot be read as text;
 * without the host an unreadable clipboard is left alone.
 */
export async function clearCopiedText(copied: string): Promise<void> {
  const current = await readClipboard();
  if (current !== null && current !== copied) return;
  if (hasHost()) {
    await hostCall(async () => (await hostBinding("clipboard")).clear());
    return;
  }
  if (current === copied) await writeClipboard("");
}
