import type { ServerAttachment, ServerCipher } from "../vault_crypto";
import { apiRequest } from "./apiRequest";
import { encryptedFileUpload } from "./encryptedFileUpload";
import { recordAnswer } from "./replyShape";

export interface NewAttachment {
  /** The attachment's own key under the item key. */
  key: string;
  /** The encrypted file name. */
  fileName: string;
  /** Byte length of the encrypted file. */
  fileSize: number;
}

export interface CreatedAttachment {
  attachmentId: string;
  url?: string;
  fileUploadType?: number;
  cipherResponse?: ServerCipher;
  [member: string]: unknown;
}

export function apiCreateAttachment(cipherId: string, attachment: NewAttachment): Promise<CreatedAttachment> {
  const { key, fileName, fileSize } = attachment;
  const request = apiRequest("POST", `/api/ciphers/${cipherId}/attachment/v2`, { body: { key, fileName, fileSize, adminRequest: false } });
  return recordAnswer(request, { attachmentId: "string" });
}

export function apiUploadAttachment(
  cipherId: string,
  attachmentId: string,
  encryptedFile: Uint8Array | Blob,
  encryptedFileName: string,
): Promise<unknown> {
  return apiRequest("POST", `/api/ciphers/${cipherId}/attachment/${attachmentId}`, {
    raw: encryptedFileUpload(encryptedFile, encryptedFileName),
  });
}

/** The attachment with a short-lived `url` to fetch with `downloadBytes`. */
export function apiGetAttachment(cipherId: string, attachmentId: string): Promise<ServerAttachment> {
  return apiRequest("GET", `/api/ciphers/${cipherId}/attachment/${attachmentId}`);
}

export function apiDeleteAttachment(cipherId: string, attachmentId: string): Promise<unknown> {
  return apiRequest("DELETE", `/api/ciphers/${cipherId}/attachment/${attachmentId}`);
}
