import type { ServerAttachment, ServerCipher } from "../vault_crypto";
import { apiRequest } from "./apiRequest";
import { encryptedFileUpload } from "./encryptedFileUpload";
import { EMPTY_BODY, recordOf } from "./replyShape";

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
  return apiRequest("POST", `/api/ciphers/${cipherId}/attachment/v2`, recordOf({ attachmentId: "string" }), {
    body: { key, fileName, fileSize, adminRequest: false },
  });
}

export function apiUploadAttachment(
  cipherId: string,
  attachmentId: string,
  encryptedFile: Uint8Array | Blob,
  encryptedFileName: string,
): Promise<void> {
  return apiRequest("POST", `/api/ciphers/${cipherId}/attachment/${attachmentId}`, EMPTY_BODY, {
    raw: encryptedFileUpload(encryptedFile, encryptedFileName),
  });
}

/** The attachment with a short-lived `url` to fetch with `downloadBytes`. */
export function apiGetAttachment(cipherId: string, attachmentId: string): Promise<ServerAttachment> {
  return apiRequest("GET", `/api/ciphers/${cipherId}/attachment/${attachmentId}`, recordOf({ url: "string" }));
}

export function apiDeleteAttachment(cipherId: string, attachmentId: string): Promise<void> {
  return apiRequest("DELETE", `/api/ciphers/${cipherId}/attachment/${attachmentId}`, EMPTY_BODY);
}
