// The host's "fs" service.
import { invoke } from "./core";

// Writes the bytes to the absolute path (mode 0600, replacing the file in
// one step). The path travels percent-encoded in the header "path".
export function writeFile(path: string, bytes: Uint8Array): Promise<void> {
  return invoke("plugin:fs|write_file", bytes, { headers: { path: encodeURIComponent(path) } });
}
