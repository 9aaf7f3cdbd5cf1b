// The vault data actions: the server first, then both copies (the cached
// encrypted sync and the decrypted vault) patched in one step, or a silent
// sync. A result that arrives after a lock or an account change is dropped.
import { reasonOf } from "../bytes/reasonOf";
import {
  apiCreateAttachment,
  apiCreateCipher,
  apiCreateFileSend,
  apiCreateFolder,
  apiCreateOrgCipher,
  apiCreateSend,
  apiDeleteAttachment,
  apiDeleteCipher,
  apiDeleteFolder,
  apiDeleteSend,
  apiGetAttachment,
  apiRemoveSendPassword,
  apiRestoreCipher,
  apiSetCipherCollections,
  apiShareCipher,
  apiTrashCipher,
  apiUpdateCipher,
  apiUpdateCipherPartial,
  apiUpdateFolder,
  apiUpdateSend,
  apiUploadAttachment,
  apiUploadSendFile,
  downloadBytes,
  UnreadableAnswerError,
} from "../server_api";
import { changedList, type ListChange, type SyncChange, type SyncRecordList } from "../vault_sync";
import {
  cipherKey,
  decryptCipher,
  decryptFile,
  decryptFolder,
  decryptSend,
  type DecryptedSend,
  type DecryptedVault,
  encryptBytes,
  encryptCipher,
  encryptFileAsBlob,
  encryptSend,
  encryptText,
  type SendDraft,
  serializeEncryptedString,
  type ServerSend,
  sortByName,
  SymmetricKey,
  updatePasswordHistory,
} from "../vault_crypto";
import type { Ticket } from "./sessionGuard";
import type { StoreContext } from "./storeContext";
import { afterChange } from "./syncAfterChange";
import type { VaultActions } from "./types";

export const UNKEYED_ATTACHMENTS_MESSAGE =
  "This item has attachments that would become unreadable in an organization. " +
  "Download them and remove them from the item, move it, then attach them again.";

interface Entry {
  id: string;
}

type Decrypted = Entry & { name: string };

/**
 * A change to one record. `put` stores the server's form and the decrypted
 * form, at the end of the cached list unless `keepPlace`; `replace` changes
 * only a record both copies already hold.
 */
type RecordChange =
  | { put: [Entry, Decrypted]; keepPlace?: boolean }
  | { replace: [Entry, Decrypted] }
  | { remove: string }
  | { id: string; fields: Record<string, unknown> };

/** The change as it applies to one of the two copies: 0 the cached encrypted one, 1 the decrypted vault. */
function changeOf(change: RecordChange, copy: 0 | 1): ListChange<Entry> {
  if ("put" in change) return { put: change.put[copy], keepPlace: change.keepPlace };
  if ("replace" in change) return { replace: change.replace[copy] };
  return change;
}

// A chosen file is a Blob already, which the encryption reads piece by piece.
async function fileBlob(file: { arrayBuffer(): Promise<ArrayBuffer> }): Promise<Blob> {
  return file instanceof Blob ? file : new Blob([await file.arrayBuffer()]);
}

export function createVaultDataSlice(ctx: StoreContext): Omit<VaultActions, "sync" | "syncAfterChange"> {
  /** Applies both patches in one step, only while the session the action started in still holds. */
  const patch = (ticket: Ticket, cached: SyncChange[], vault: (vault: DecryptedVault) => Partial<DecryptedVault>) => {
    if (ctx.guard.holds(ticket)) ctx.patchVault({ cached, vault });
  };

  // The store's one sync after a change, for the session the action began in.
  // It never fails: the change stands, and a failed sync is told on its own.
  const silentSyncIfCurrent = async (ticket: Ticket) => {
    if (ctx.guard.holds(ticket)) await afterChange(ctx.get);
  };

  /** A success status with an unreadable body may or may not have been applied: a sync tells, nothing is guessed. */
  const answered = async <T>(ticket: Ticket, request: Promise<T>): Promise<T> => {
    try {
      return await request;
    } catch (error) {
      if (error instanceof UnreadableAnswerError) void silentSyncIfCurrent(ticket);
      throw error;
    }
  };

  /** One record list changed alike in both copies: the cached encrypted sync and the decrypted vault. */
  const patchRecord = (ticket: Ticket, list: SyncRecordList, change: RecordChange) => {
    patch(ticket, [{ list, ...changeOf(change, 0) } as SyncChange], (vault) => {
      const next = changedList<Entry>(vault[list], changeOf(change, 1));
      return { [list]: "put" in change ? sortByName(next as Decrypted[]) : next };
    });
  };

  /**
   * A record whose file upload failed (a file Send, an attachment) would lead
   * to nothing: it is removed again, so a retry makes the only one. Should the
   * removal fail too, the message names what is left, and a sync shows it
   * where it can be deleted.
   */
  const removeUnfinished = async (
    ticket: Ticket,
    cause: unknown,
    remove: () => Promise<void>,
    told: { removed: string; left: string },
  ): Promise<never> => {
    const reason = reasonOf(cause);
    try {
      await remove();
    } catch {
      await silentSyncIfCurrent(ticket);
      throw new Error(`The file could not be uploaded (${reason}). ${told.left}`);
    }
    throw new Error(`The file could not be uploaded (${reason}), ${told.removed}`);
  };

  return {
    async saveCipher(cipher, collectionIds = []) {
      const ring = ctx.requireUnlockedKeys();
      const ticket = ctx.guard.ticket();
      const previous = cipher.id ? (ctx.get().vault.ciphers.find((item) => item.id === cipher.id) ?? null) : null;
      const body = await encryptCipher(updatePasswordHistory(cipher, previous), ring);
      const saved = await answered(
        ticket,
        cipher.id
          ? apiUpdateCipher(cipher.id, body)
          : cipher.organizationId
            ? apiCreateOrgCipher({ cipher: body, collectionIds })
            : apiCreateCipher(body),
      );
      const item = await decryptCipher(saved, ring);
      patchRecord(ticket, "ciphers", { put: [saved, item], keepPlace: true });
      return item;
    },

    async moveToOrganization(cipher, organizationId, collectionIds) {
      const ring = ctx.requireUnlockedKeys();
      // Such files are encrypted with the personal item key, which the move replaces.
      if (cipher.attachments.some((attachment) => !attachment.key)) throw new Error(UNKEYED_ATTACHMENTS_MESSAGE);
      const ticket = ctx.guard.ticket();
      const body = await encryptCipher({ ...cipher, organizationId, key: null, folderId: null }, ring);
      await answered(ticket, apiShareCipher(cipher.id, { cipher: body, collectionIds }));
      await silentSyncIfCurrent(ticket);
    },

    async updateCollections(cipher, collectionIds) {
      const ticket = ctx.guard.ticket();
      await answered(ticket, apiSetCipherCollections(cipher.id, collectionIds));
      await silentSyncIfCurrent(ticket);
    },

    async deleteCipher(id, permanent) {
      const ticket = ctx.guard.ticket();
      await answered(ticket, permanent ? apiDeleteCipher(id) : apiTrashCipher(id));
      const now = new Date(ctx.now()).toISOString();
      patchRecord(ticket, "ciphers", permanent ? { remove: id } : { id, fields: { deletedDate: now } });
    },

    async restoreCipher(id) {
      const ring = ctx.requireUnlockedKeys();
      const ticket = ctx.guard.ticket();
      // The server's copy: its new revision date is what the next edit must name.
      const restored = await answered(ticket, apiRestoreCipher(id));
      patchRecord(ticket, "ciphers", { put: [restored, await decryptCipher(restored, ring)], keepPlace: true });
    },

    async toggleFavorite(cipher) {
      const ring = ctx.requireUnlockedKeys();
      const ticket = ctx.guard.ticket();
      const updated = await answered(ticket, apiUpdateCipherPartial(cipher.id, cipher.folderId, !cipher.favorite));
      patchRecord(ticket, "ciphers", { put: [updated, await decryptCipher(updated, ring)], keepPlace: true });
    },

    async addAttachment(cipher, file) {
      const ring = ctx.requireUnlockedKeys();
      const ticket = ctx.guard.ticket();
      const itemKey = await cipherKey(ring, cipher);
      const attachmentKey = SymmetricKey.generate();
      const content = await encryptFileAsBlob(await fileBlob(file), attachmentKey);
      const fileName = await encryptText(file.name, itemKey);
      const created = apiCreateAttachment(cipher.id, {
        key: serializeEncryptedString(await encryptBytes(attachmentKey.key, itemKey)),
        fileName,
        fileSize: content.size,
      });
      const { attachmentId } = await answered(ticket, created);
      try {
        await apiUploadAttachment(cipher.id, attachmentId, content, fileName);
      } catch (error) {
        await removeUnfinished(ticket, error, () => apiDeleteAttachment(cipher.id, attachmentId), {
          removed: "so no attachment was added.",
          left: `The attachment "${file.name}" remains without its file; delete it from the item.`,
        });
      }
      await silentSyncIfCurrent(ticket);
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
      await apiDeleteAttachment(cipher.id, attachmentId);
      await silentSyncIfCurrent(ticket);
    },

    async saveFolder(id, name) {
      const ring = ctx.requireUnlockedKeys();
      const ticket = ctx.guard.ticket();
      // Folders are always personal.
      const encrypted = await encryptText(name, ring.userKey);
      const saved = await answered(ticket, id ? apiUpdateFolder(id, { name: encrypted }) : apiCreateFolder({ name: encrypted }));
      const folder = await decryptFolder(saved, ring.userKey);
      patchRecord(ticket, "folders", { put: [saved, folder] });
      return saved.id;
    },

    async deleteFolder(id) {
      const ticket = ctx.guard.ticket();
      await answered(ticket, apiDeleteFolder(id));
      patch(
        ticket,
        [
          { list: "folders", remove: id },
          { list: "ciphers", unfile: id },
        ],
        (vault) => ({ folders: changedList(vault.folders, { remove: id }), ciphers: changedList(vault.ciphers, { unfile: id }) }),
      );
    },

    async saveSend(draft: SendDraft & { id?: string | null }, file) {
      const ring = ctx.requireUnlockedKeys();
      const ticket = ctx.guard.ticket();
      const { body, key } = await encryptSend(draft, ring.userKey);
      let saved: ServerSend;
      if (draft.id) {
        // The stored file stays: a file given with an edit is not uploaded.
        saved = await answered(ticket, apiUpdateSend(draft.id, body));
      } else if (file) {
        // Read and encrypted in pieces: a Send file may be as large as 500 MB.
        const content = await encryptFileAsBlob(await fileBlob(file), key);
        const reply = await answered(ticket, apiCreateFileSend(body, content.size));
        saved = reply.sendResponse;
        try {
          const fileId = saved.file?.id;
          if (!fileId) throw new Error("The server did not accept the file");
          await apiUploadSendFile(saved.id, fileId, content, body.file?.fileName ?? "");
        } catch (error) {
          await removeUnfinished(ticket, error, () => apiDeleteSend(saved.id), {
            removed: "so no Send was created.",
            left: `The Send "${draft.name}" remains without its file; delete it from the list.`,
          });
        }
      } else {
        saved = await answered(ticket, apiCreateSend(body));
      }
      const send: DecryptedSend = await decryptSend(saved, ring.userKey);
      patchRecord(ticket, "sends", { put: [saved, send] });
      return send;
    },

    async deleteSend(id) {
      const ticket = ctx.guard.ticket();
      await answered(ticket, apiDeleteSend(id));
      patchRecord(ticket, "sends", { remove: id });
    },

    async removeSendPassword(id) {
      const ring = ctx.requireUnlockedKeys();
      const ticket = ctx.guard.ticket();
      const reply = await answered(ticket, apiRemoveSendPassword(id));
      const send = await decryptSend(reply, ring.userKey);
      patchRecord(ticket, "sends", { replace: [reply, send] });
    },
  };
}
