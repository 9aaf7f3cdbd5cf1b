import type { SendBody, ServerSend } from "../vault_crypto";
import { apiRequest } from "./apiRequest";
import { encryptedFileUpload } from "./encryptedFileUpload";

export interface CreatedFileSend {
  /** The new Send; its `file.id` names the upload. */
  sendResponse: ServerSend;
  url?: string;
  fileUploadType?: number;
  [member: string]: unknown;
}

export function apiCreateSend(body: SendBody): Promise<ServerSend> {
  return apiRequest("POST", "/api/sends", { body });
}

export function apiUpdateSend(id: string, body: SendBody): Promise<ServerSend> {
  return apiRequest("PUT", `/api/sends/${id}`, { body });
}

export function apiDeleteSend(id: string): Promise<unknown> {
  return apiRequest("DELETE", `/api/sends/${id}`);
}

export function apiRemoveSendPassword(id: string): Promise<ServerSend> {
  return apiRequest("PUT", `/api/sends/${id}/remove-password`);
}

/** `fileLength` is the byte length of the encrypted file. */
export function apiCreateFileSend(body: SendBody, fileLength: number): Promise<CreatedFileSend> {
  return apiRequest("POST", "/api/sends/file/v2", { body: { ...body, fileLength } });
}

export function apiUploadSendFile(sendId: string, fileId: string, encryptedFile: Uint8Array, encryptedFileName: string): Promise<unknown> {
  return apiRequest("POST", `/api/sends/${sendId}/file/${fileId}`, {
    raw: encryptedFileUpload(encryptedFile, encryptedFileName),
  });
}
