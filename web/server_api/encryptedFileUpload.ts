/**
 * The multipart body of a file upload: one part "data" holding the encrypted
 * file. The platform writes the multipart content type with its boundary.
 */
export function encryptedFileUpload(encryptedFile: Uint8Array, encryptedFileName: string): FormData {
  const form = new FormData();
  form.append("data", new Blob([encryptedFile.slice()], { type: "application/octet-stream" }), encryptedFileName);
  return form;
}
