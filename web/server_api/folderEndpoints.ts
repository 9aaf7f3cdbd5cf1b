import type { ServerFolder } from "../vault_crypto";
import { apiRequest } from "./apiRequest";
import { FOLDER_SHAPE, recordAnswer } from "./replyShape";

export interface FolderBody {
  /** Encrypted under the user key. */
  name: string;
}

export function apiCreateFolder(body: FolderBody): Promise<ServerFolder> {
  return recordAnswer(apiRequest("POST", "/api/folders", { body }), FOLDER_SHAPE);
}

export function apiUpdateFolder(id: string, body: FolderBody): Promise<ServerFolder> {
  return recordAnswer(apiRequest("PUT", `/api/folders/${id}`, { body }), FOLDER_SHAPE);
}

export function apiDeleteFolder(id: string): Promise<unknown> {
  return apiRequest("DELETE", `/api/folders/${id}`);
}
