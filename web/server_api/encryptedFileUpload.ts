/**
 * The multipart body of a file upload: one part "data" holding the encrypted
 * file. The platform writes the multipart content type with its boundary.
 */
export function encryptedFileUpload(encryptedFile: Uint8Array | Blob, encryptedFileName: string): FormData {
  const form = new FormData();
  // The Blob takes its own copy; a second one first would only add a file's size to the peak.
  const data = encryptedFile instanceof Blob ? encryptedFile : new Blob([encryptedFile as Uint8Array<ArrayBuffer>]);
  form.append("data", new Blob([data], { type: "application/octet-stream" }), encryptedFileName);
  return form;
}
