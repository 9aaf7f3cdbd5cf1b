// An item's attachments: added (the record, then its file), downloaded and
// deleted. The vault lists them only after a sync.
import {
  apiCreateAttachment,
  apiDeleteAttachment,
  apiGetAttachment,
  apiUploadAttachment,
  downloadBytes,
  DownloadTooLargeError,
} from "../server_api";
import {
  type AttachmentInfo,
  cipherKey,
  DecryptionError,
  decryptFile,
  encryptBytes,
  encryptFileAsBlob,
  encryptText,
  FILE_OVERHEAD_BYTES,
  serializeEncryptedString,
  SymmetricKey,
} from "../vault_crypto";
import { fileBlob, type RecordThenFile } from "./recordThenFile";
import type { RecordWrites } from "./recordWrites";
import type { StoreContext } from "./storeContext";
import type { VaultActions } from "./types";

const LARGER_FILE = "The server sent a file larger than this attachment, so it was not downloaded.";
const OTHER_FILE = "The server sent a file that does not match this attachment, so it was not saved.";
const NO_SIZE = "The server gave no size for this attachment, so it was not downloaded.";

// The most a download of this attachment may bring: the encrypted size the
// item records, with room for the encryption's own bytes.
function downloadBound(info: AttachmentInfo): number {
  const size = typeof info.size === "string" && /^\d{1,15}$/.test(info.size) ? Number(info.size) : info.size;
  if (typeof size !== "number" || !Number.isSafeInteger(size) || size < 0) throw new Error(NO_SIZE);
  return size + FILE_OVERHEAD_BYTES;
}

export type AttachmentActions = Pick<VaultActions, "addAttachment" | "downloadAttachment" | "deleteAttachment">;

export function createAttachmentActions(
  ctx: StoreContext,
  { answered, syncedIfCurrent }: RecordWrites,
  recordThenFile: RecordThenFile,
): AttachmentActions {
  return {
    async addAttachment(cipher, file) {
      const unlockedKeys = ctx.requireUnlockedKeys();
      const sessionCheck = ctx.guard.sessionCheck();
      const itemKey = await cipherKey(unlockedKeys, cipher);
      const attachmentKey = SymmetricKey.generate();
      const content = await encryptFileAsBlob(await fileBlob(file), attachmentKey);
      const fileName = await encryptText(file.name, itemKey);
      const encryptedKey = serializeEncryptedString(await encryptBytes(attachmentKey.key, itemKey));
      // Only this attachment has this key.
      const own = attachmentKey.toB64();
      await recordThenFile(sessionCheck, {
        create: () => apiCreateAttachment(cipher.id, { key: encryptedKey, fileName, fileSize: content.size }),
        upload: ({ attachmentId }) => apiUploadAttachment(cipher.id, attachmentId, content, fileName),
        idOf: ({ attachmentId }) => attachmentId,
        own: (vault) =>
          (vault.ciphers.find((entry) => entry.id === cipher.id)?.attachments ?? []).filter((a) => a.key === own).map((a) => a.id),
        remove: (id) => apiDeleteAttachment(cipher.id, id),
        told: {
          removed: "so no attachment was added.",
          left: `The attachment "${file.name}" remains without its file; delete it from the item.`,
          unknown: `The attachment "${file.name}" may have been added without its file; if the item lists it after the next sync, delete it.`,
        },
      });
      await syncedIfCurrent(sessionCheck);
    },

    async downloadAttachment(cipher, attachmentId) {
      const unlockedKeys = ctx.requireUnlockedKeys();
      const info = cipher.attachments.find((attachment) => attachment.id === attachmentId);
      if (!info) throw new Error("Attachment not found");
      const maxBytes = downloadBound(info);
      const served = await apiGetAttachment(cipher.id, attachmentId);
      const bytes = await downloadBytes(served.url, maxBytes).catch((error: unknown) => {
        throw error instanceof DownloadTooLargeError ? new Error(LARGER_FILE) : error;
      });
      const key = info.key ? SymmetricKey.fromB64(info.key) : await cipherKey(unlockedKeys, cipher);
      const data = await decryptFile(bytes, key).catch((error: unknown) => {
        throw error instanceof DecryptionError ? new Error(OTHER_FILE) : error;
      });
      return { name: info.fileName, data };
    },

    async deleteAttachment(cipher, attachmentId) {
      const sessionCheck = ctx.guard.sessionCheck();
      await answered(apiDeleteAttachment(cipher.id, attachmentId));
      await syncedIfCurrent(sessionCheck);
    },
  };
}
