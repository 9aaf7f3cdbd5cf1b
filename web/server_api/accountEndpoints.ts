import { apiRequest, apiRequestBody, type UnreadBody } from "./apiRequest";
import { EMPTY_BODY, JSON_TEXT, PROFILE_SHAPE, recordOf } from "./replyShape";
import type { ServerProfile } from "./syncData";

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
  return apiRequest("GET", "/api/config", recordOf({ version: "string?" }), { auth: false });
}

/** The server's own release (a JSON string), as opposed to the API-compatibility `version` of the config. */
export async function apiServerVersion(): Promise<string | null> {
  const version = await apiRequest("GET", "/api/version", JSON_TEXT, { auth: false });
  return version !== "" ? version : null;
}

/** The whole vault as the server sends it, unread: the sync's reader takes it as it comes. */
export function apiSyncAnswer(): Promise<UnreadBody> {
  return apiRequestBody("GET", "/api/sync?excludeDomains=true");
}

/** The whole vault as the server sent it, unparsed. */
export async function apiSyncBody(): Promise<Uint8Array> {
  return (await apiSyncAnswer()).bytes();
}

export function apiChangePassword(body: ChangePasswordBody): Promise<void> {
  return apiRequest("POST", "/api/accounts/password", EMPTY_BODY, { body });
}

/** Answered by the saved profile. */
export function apiUpdateProfile(name: string, masterPasswordHint: string | null): Promise<ServerProfile> {
  return apiRequest("PUT", "/api/accounts/profile", recordOf(PROFILE_SHAPE), { body: { culture: "en-US", name, masterPasswordHint } });
}

export function apiDeleteAccount(masterPasswordHash: string): Promise<void> {
  return apiRequest("DELETE", "/api/accounts", EMPTY_BODY, { body: { masterPasswordHash } });
}
