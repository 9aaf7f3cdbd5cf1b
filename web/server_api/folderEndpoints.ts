import type { ServerFolder } from "../vault_crypto";
import { apiRequest } from "./apiRequest";
import { EMPTY_BODY, FOLDER_SHAPE, recordOf } from "./replyShape";

export interface FolderBody {
  /** Encrypted under the user key. */
  name: string;
}

export function apiCreateFolder(body: FolderBody): Promise<ServerFolder> {
  return apiRequest("POST", "/api/folders", recordOf(FOLDER_SHAPE), { body });
}

export function apiUpdateFolder(id: string, body: FolderBody): Promise<ServerFolder> {
  return apiRequest("PUT", `/api/folders/${id}`, recordOf(FOLDER_SHAPE), { body });
}

export function apiDeleteFolder(id: string): Promise<void> {
  return apiRequest("DELETE", `/api/folders/${id}`, EMPTY_BODY);
}
