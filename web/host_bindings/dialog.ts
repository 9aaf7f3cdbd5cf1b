// The host's "dialog" service.
import { invoke } from "./core";

export interface SaveOptions {
  // A file name, or an absolute path whose folder the dialog opens in.
  defaultPath?: string;
}

// The native save dialog (it asks before replacing a file): the chosen
// path, or null when the user cancelled.
export function save(options: SaveOptions = {}): Promise<string | null> {
  return invoke("plugin:dialog|save", { ...options });
}

// A message box; resolves once the user has closed it.
export function message(text: string): Promise<void> {
  return invoke("plugin:dialog|message", { message: text });
}
