import type { SendBody, ServerSend } from "../vault_crypto";
import { apiRequest } from "./apiRequest";
import { encryptedFileUpload } from "./encryptedFileUpload";
import { emptyAnswer, expectRecord, recordAnswer, SEND_SHAPE } from "./replyShape";

export interface CreatedFileSend {
  /** The new Send; its `file.id` names the upload. */
  sendResponse: ServerSend;
  url?: string;
  fileUploadType?: number;
  [member: string]: unknown;
}

export function apiCreateSend(body: SendBody): Promise<ServerSend> {
  return recordAnswer(apiRequest("POST", "/api/sends", { body }), SEND_SHAPE);
}

export function apiUpdateSend(id: string, body: SendBody): Promise<ServerSend> {
  return recordAnswer(apiRequest("PUT", `/api/sends/${id}`, { body }), SEND_SHAPE);
}

export function apiDeleteSend(id: string): Promise<unknown> {
  return apiRequest("DELETE", `/api/sends/${id}`);
}

export function apiRemoveSendPassword(id: string): Promise<ServerSend> {
  return recordAnswer(apiRequest("PUT", `/api/sends/${id}/remove-password`), SEND_SHAPE);
}

/** `fileLength` is the byte length of the encrypted file. */
export async function apiCreateFileSend(body: SendBody, fileLength: number): Promise<CreatedFileSend> {
  const reply = await recordAnswer<CreatedFileSend>(apiRequest("POST", "/api/sends/file/v2", { body: { ...body, fileLength } }), {
    sendResponse: "object",
  });
  expectRecord(reply.sendResponse, SEND_SHAPE);
  return reply;
}

export function apiUploadSendFile(
  sendId: string,
  fileId: string,
  encryptedFile: Uint8Array | Blob,
  encryptedFileName: string,
): Promise<void> {
  return emptyAnswer(
    apiRequest("POST", `/api/sends/${sendId}/file/${fileId}`, {
      raw: encryptedFileUpload(encryptedFile, encryptedFileName),
    }),
  );
}
