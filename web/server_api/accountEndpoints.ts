import { apiRequest, apiRequestBytes } from "./apiRequest";
import { readSyncBody, type SyncData } from "./syncData";

/** The change of master password; keys in this order. */
export interface ChangePasswordBody {
  masterPasswordHash: string;
  newMasterPasswordHash: string;
  masterPasswordHint: string | null;
  key: string;
}

export interface ServerConfig {
  version?: string;
  [member: string]: unknown;
}

export function apiConfig(): Promise<ServerConfig> {
  return apiRequest("GET", "/api/config", { auth: false });
}

/** The server's own release (a JSON string), as opposed to the API-compatibility `version` of the config. */
export async function apiServerVersion(): Promise<string | null> {
  const reply = await apiRequest<unknown>("GET", "/api/version", { auth: false });
  return typeof reply === "string" && reply !== "" ? reply : null;
}

/** The whole vault as the server sent it, unparsed: the decryption workers read it. */
export function apiSyncBody(): Promise<Uint8Array> {
  return apiRequestBytes("GET", "/api/sync?excludeDomains=true");
}

export async function apiSync(): Promise<SyncData> {
  return readSyncBody(await apiSyncBody());
}

export function apiChangePassword(body: ChangePasswordBody): Promise<unknown> {
  return apiRequest("POST", "/api/accounts/password", { body });
}

export function apiUpdateProfile(name: string, masterPasswordHint: string | null): Promise<unknown> {
  return apiRequest("PUT", "/api/accounts/profile", { body: { culture: "en-US", name, masterPasswordHint } });
}

export function apiDeleteAccount(masterPasswordHash: string): Promise<unknown> {
  return apiRequest("DELETE", "/api/accounts", { body: { masterPasswordHash } });
}
