import type { PiecedBytes, SendBody, ServerSend } from "../vault_crypto";
import { apiRequest } from "./apiRequest";
import { encryptedFileUpload } from "./encryptedFileUpload";
import { EMPTY_BODY, expectRecord, recordOf, SEND_SHAPE } from "./replyShape";

export interface CreatedFileSend {
  /** The new Send; its `file.id` names the upload. */
  sendResponse: ServerSend;
  url?: string;
  fileUploadType?: number;
  [member: string]: unknown;
}

export function apiCreateSend(body: SendBody): Promise<ServerSend> {
  return apiRequest("POST", "/api/sends", recordOf(SEND_SHAPE), { body });
}

export function apiUpdateSend(id: string, body: SendBody): Promise<ServerSend> {
  return apiRequest("PUT", `/api/sends/${id}`, recordOf(SEND_SHAPE), { body });
}

export function apiDeleteSend(id: string): Promise<void> {
  return apiRequest("DELETE", `/api/sends/${id}`, EMPTY_BODY);
}

export function apiRemoveSendPassword(id: string): Promise<ServerSend> {
  return apiRequest("PUT", `/api/sends/${id}/remove-password`, recordOf(SEND_SHAPE));
}

const CREATED_FILE_SEND = recordOf<CreatedFileSend>({ sendResponse: "object" });

/** `fileLength` is the byte length of the encrypted file. */
export function apiCreateFileSend(body: SendBody, fileLength: number): Promise<CreatedFileSend> {
  return apiRequest(
    "POST",
    "/api/sends/file/v2",
    (reply) => {
      const created = CREATED_FILE_SEND(reply);
      expectRecord(created.sendResponse, SEND_SHAPE, reply.status);
      return created;
    },
    { body: { ...body, fileLength } },
  );
}

export function apiUploadSendFile(
  sendId: string,
  fileId: string,
  encryptedFile: Uint8Array | Blob | PiecedBytes,
  encryptedFileName: string,
): Promise<void> {
  return apiRequest("POST", `/api/sends/${sendId}/file/${fileId}`, EMPTY_BODY, {
    raw: encryptedFileUpload(encryptedFile, encryptedFileName),
  });
}
