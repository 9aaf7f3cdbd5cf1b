// The client's server code, run from Node against a chosen server: the few
// values it stores live in memory for this process only.
import { setClientStorage } from "../server_api";

export function useServerFromNode(serverUrl: string): void {
  const values = new Map<string, string>([["qk.serverUrl", serverUrl]]);
  setClientStorage({
    getItem: (key) => values.get(key) ?? null,
    setItem: (key, value) => void values.set(key, value),
    removeItem: (key) => void values.delete(key),
  });
}
