// An item's attachments: added (the record, then its file), downloaded and
// deleted. The vault lists them only after a sync.
import { apiCreateAttachment, apiDeleteAttachment, apiGetAttachment, apiUploadAttachment, downloadBytes } from "../server_api";
import {
  cipherKey,
  decryptFile,
  encryptBytes,
  encryptFileAsBlob,
  encryptText,
  serializeEncryptedString,
  SymmetricKey,
} from "../vault_crypto";
import { fileBlob, type RecordThenFile } from "./recordThenFile";
import type { RecordWrites } from "./recordWrites";
import type { StoreContext } from "./storeContext";
import type { VaultActions } from "./types";

export type AttachmentActions = Pick<VaultActions, "addAttachment" | "downloadAttachment" | "deleteAttachment">;

export function createAttachmentActions(
  ctx: StoreContext,
  { answered, syncedIfCurrent }: RecordWrites,
  recordThenFile: RecordThenFile,
): AttachmentActions {
  return {
    async addAttachment(cipher, file) {
      const ring = ctx.requireUnlockedKeys();
      const ticket = ctx.guard.ticket();
      const itemKey = await cipherKey(ring, cipher);
      const attachmentKey = SymmetricKey.generate();
      const content = await encryptFileAsBlob(await fileBlob(file), attachmentKey);
      const fileName = await encryptText(file.name, itemKey);
      const encryptedKey = serializeEncryptedString(await encryptBytes(attachmentKey.key, itemKey));
      // Only this attachment has this key.
      const own = attachmentKey.toB64();
      await recordThenFile(ticket, {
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
      await syncedIfCurrent(ticket);
    },

    async downloadAttachment(cipher, attachmentId) {
      const ring = ctx.requireUnlockedKeys();
      const info = cipher.attachments.find((attachment) => attachment.id === attachmentId);
      if (!info) throw new Error("Attachment not found");
      const served = await apiGetAttachment(cipher.id, attachmentId);
      const bytes = await downloadBytes(served.url);
      const key = info.key ? SymmetricKey.fromB64(info.key) : await cipherKey(ring, cipher);
      return { name: info.fileName, data: await decryptFile(bytes, key) };
    },

    async deleteAttachment(cipher, attachmentId) {
      const ticket = ctx.guard.ticket();
      await answered(apiDeleteAttachment(cipher.id, attachmentId));
      await syncedIfCurrent(ticket);
    },
  };
}
