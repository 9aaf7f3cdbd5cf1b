// The host's "clipboard-manager" service.
import { invoke } from "./core";

// Every copy carries the hint that keeps it out of clipboard-manager history.
export function writeText(text: string): Promise<void> {
  return invoke("plugin:clipboard-manager|write_text", { text });
}

// Rejects when the clipboard holds no text.
export function readText(): Promise<string> {
  return invoke("plugin:clipboard-manager|read_text", {});
}

// Empties the clipboard only while it still holds `text` as Quillock wrote it;
// with `afterMs`, that many milliseconds later if it still holds that same write.
export function clear(text: string, afterMs?: number): Promise<void> {
  return invoke("plugin:clipboard-manager|clear", afterMs === undefined ? { text } : { text, after_ms: afterMs });
}
