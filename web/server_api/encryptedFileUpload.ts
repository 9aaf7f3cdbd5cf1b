import type { PiecedBytes } from "../vault_crypto";
import type { PiecedForm } from "./host";

/**
 * The multipart body of a file upload: one part "data" holding the encrypted
 * file. The platform writes the multipart content type with its boundary.
 */
export function encryptedFileUpload(encryptedFile: Uint8Array | Blob | PiecedBytes, encryptedFileName: string): FormData | PiecedForm {
  // A file made piece by piece as it is sent is never whole here.
  if ("pieces" in encryptedFile) {
    const { size } = encryptedFile;
    const file = { name: encryptedFileName, type: "application/octet-stream", size, pieces: () => encryptedFile.pieces() };
    return { entries: [["data", file]] };
  }
  const form = new FormData();
  // The Blob takes its own copy; a second one first would only add a file's size to the peak.
  const data = encryptedFile instanceof Blob ? encryptedFile : new Blob([encryptedFile as Uint8Array<ArrayBuffer>]);
  form.append("data", new Blob([data], { type: "application/octet-stream" }), encryptedFileName);
  return form;
}
