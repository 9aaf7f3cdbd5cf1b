import type { ServerFolder } from "../vault_crypto";
import { apiRequest } from "./apiRequest";

export interface FolderBody {
  /** Encrypted under the user key. */
  name: string;
}

export function apiCreateFolder(body: FolderBody): Promise<ServerFolder> {
  return apiRequest("POST", "/api/folders", { body });
}

export function apiUpdateFolder(id: string, body: FolderBody): Promise<ServerFolder> {
  return apiRequest("PUT", `/api/folders/${id}`, { body });
}

export function apiDeleteFolder(id: string): Promise<unknown> {
  return apiRequest("DELETE", `/api/folders/${id}`);
}
