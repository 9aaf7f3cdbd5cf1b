// The client's server code, run from Node against a chosen server: the few
// values it stores live in memory for this process only.
import { deriveLoginKeys, fetchKdfConfig, loginWithPassword } from "../account_flows";
import { setClientStorage, type TwoStepSubmission } from "../server_api";
import { normalizeEmail } from "../vault_crypto";

export function useServerFromNode(serverUrl: string): void {
  const values = new Map<string, string>([["qk.serverUrl", serverUrl]]);
  setClientStorage({
    getItem: (key) => values.get(key) ?? null,
    setItem: (key, value) => void values.set(key, value),
    removeItem: (key) => void values.delete(key),
  });
}

/** A password login in one call, as tests and tools need it: the server's key settings fetched and the keys derived first. */
export async function logInFromNode(serverUrl: string, email: string, password: string, twoStep?: TwoStepSubmission | null) {
  const normalized = normalizeEmail(email);
  const kdf = await fetchKdfConfig(normalized, serverUrl);
  const keys = { ...(await deriveLoginKeys(normalized, password, kdf)), kdf };
  return loginWithPassword(serverUrl, email, keys, twoStep);
}
