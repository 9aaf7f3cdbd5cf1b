// The clipboard through the host, with the web view's own clipboard as the
// fallback for writing.
import { hostBinding, hostCall } from "../host_bindings";

/** Where a copy went: the host keeps a record of what it wrote, the page's clipboard none. */
export type CopiedThrough = "host" | "page";

export async function writeClipboard(text: string): Promise<CopiedThrough> {
  try {
    await hostCall(async () => (await hostBinding("clipboard")).writeText(text));
    return "host";
  } catch (error) {
    console.warn("Host clipboard failed, using the page's clipboard", error);
    const clipboard = globalThis.navigator?.clipboard;
    if (!clipboard) throw new Error("No clipboard available", { cause: error });
    await clipboard.writeText(text);
    return "page";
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
 * else since. A copy the host made is the host's to judge, by its record of
 * what it wrote: the clipboard does not read back every text as written (line
 * ends come back as LF, a NUL ends the text), and the host also knows when a
 * clipboard that cannot be read as text is no longer its own. A copy through
 * the page's clipboard is judged by what the clipboard reads, and an
 * unreadable one is left alone.
 */
export async function clearCopiedText(copied: string, through: CopiedThrough): Promise<void> {
  if (through === "host") {
    await hostCall(async () => (await hostBinding("clipboard")).clear(copied));
    return;
  }
  if ((await readClipboard()) === copied) await writeClipboard("");
}

/**
 * The host clears its copy `afterMs` later, unless the clipboard holds another
 * write by then: the host keeps the time, so the clearing outlives the page
 * (a lock starts the page afresh).
 */
export async function clearHostCopyLater(copied: string, afterMs: number): Promise<void> {
  await hostCall(async () => (await hostBinding("clipboard")).clear(copied, afterMs));
}
