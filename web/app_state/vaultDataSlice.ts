// The vault data actions: the server first, then both copies (the cached
// encrypted sync and the decrypted vault) patched in one step, or a silent
// sync. A result that arrives after a lock or an account change is dropped.
import { reasonWithin, toBase64 } from "../bytes";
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
  mayHaveBeenApplied,
} from "../server_api";
import { cachedItem, changedList, type ListChange, type SyncChange, type SyncRecordList } from "../vault_sync";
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
  type ServerCipher,
  type ServerSend,
  sortByName,
  SymmetricKey,
  updatePasswordHistory,
} from "../vault_crypto";
import type { Ticket } from "./sessionGuard";
import type { StoreContext } from "./storeContext";
import { syncedAfterChange } from "./syncAfterChange";
import type { VaultActions } from "./types";
import { written } from "./written";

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

/** The steps of a write of a record and then its file, and what it tells when the file does not follow. */
interface TwoSteps<R> {
  create(): Promise<R>;
  upload(created: R): Promise<void>;
  idOf(created: R): string;
  /** The ids of the records this write made, by what only it sent. */
  own(vault: DecryptedVault): string[];
  remove(id: string): Promise<void>;
  told: { removed: string; left: string; unknown: string };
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

  /** The sync after a change, for the session the action began in; whether it brought the server's state. */
  const syncedIfCurrent = async (ticket: Ticket, told?: { toldByCaller: boolean }): Promise<boolean> =>
    ctx.guard.holds(ticket) && (await syncedAfterChange(ctx.get, told));

  const answered = <T>(request: Promise<T>): Promise<T> => written(ctx.get, request);

  /**
   * The item as the cached copy holds it: a save sends back its texts that the
   * user left alone as they are. None when the copy cannot be read; the texts
   * are then encrypted anew.
   */
  const storedForm = async (id: string): Promise<ServerCipher | undefined> => {
    const sync = ctx.get().account?.sync;
    if (!sync) return undefined;
    try {
      return await cachedItem(id, sync.changes, ctx.cachedSyncBody);
    } catch (error) {
      console.warn("The cached copy of an item could not be read, so all its texts are encrypted anew", error);
      return undefined;
    }
  };

  /** One record list changed alike in both copies: the cached encrypted sync and the decrypted vault. */
  const patchRecord = (ticket: Ticket, list: SyncRecordList, change: RecordChange) => {
    patch(ticket, [{ list, ...changeOf(change, 0) } as SyncChange], (vault) => {
      const next = changedList<Entry>(vault[list], changeOf(change, 1));
      return { [list]: "put" in change ? sortByName(next as Decrypted[]) : next };
    });
  };

  /** The vault as the server holds it after everything before this call; null when no sync could tell, which the caller's failure says. */
  const vaultAfterSync = async (ticket: Ticket): Promise<DecryptedVault | null> =>
    (await syncedIfCurrent(ticket, { toldByCaller: true })) && ctx.guard.holds(ticket) ? ctx.get().vault : null;

  /**
   * A write in two steps, a record and then its file (an attachment, a file
   * Send). A record whose file never arrived would lead to nothing, so it is
   * removed again and a retry makes the only one. When the first answer was
   * lost the record's id was never learnt: a sync lists what arrived, and
   * `own` picks out this write's records.
   */
  const recordThenFile = async <R>(ticket: Ticket, steps: TwoSteps<R>): Promise<R> => {
    let created: R;
    try {
      created = await steps.create();
    } catch (error) {
      // Refused, or it never got there: nothing was made.
      if (!mayHaveBeenApplied(error)) throw error;
      const vault = await vaultAfterSync(ticket);
      return removeUnfinished(ticket, error, vault && steps.own(vault), steps);
    }
    try {
      await steps.upload(created);
      return created;
    } catch (error) {
      return removeUnfinished(ticket, error, [steps.idOf(created)], steps);
    }
  };

  /** Removes the records `ids` names (null: no sync could tell); what is left is what the server lists then. */
  const removeUnfinished = async (
    ticket: Ticket,
    cause: unknown,
    ids: string[] | null,
    { remove, own, told }: TwoSteps<unknown>,
  ): Promise<never> => {
    // A transport failure's own text stands on a line of its own, after the sentence, as every message shows it.
    const failed = (text: string) => new Error(reasonWithin(cause, (reason) => `The file could not be uploaded (${reason})${text}`));
    if (!ids) throw failed(`. ${told.unknown}`);
    if (ids.length === 0) throw failed(`, ${told.removed}`);
    let refused = false;
    for (const id of ids) {
      await remove(id).catch(() => {
        refused = true;
      });
    }
    // A removal whose answer was lost may have been made all the same: the server's list tells.
    const shown = await vaultAfterSync(ticket);
    throw (shown ? own(shown).length > 0 : refused) ? failed(`. ${told.left}`) : failed(`, ${told.removed}`);
  };

  return {
    async saveCipher(cipher, collectionIds = []) {
      const ring = ctx.requireUnlockedKeys();
      const ticket = ctx.guard.ticket();
      const previous = cipher.id ? (ctx.get().vault.ciphers.find((item) => item.id === cipher.id) ?? null) : null;
      const stored = cipher.id ? await storedForm(cipher.id) : undefined;
      const body = await encryptCipher(updatePasswordHistory(cipher, previous), ring, stored);
      const saved = await answered(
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
      const body = await encryptCipher({ ...cipher, organizationId, key: null, folderId: null }, ring, await storedForm(cipher.id));
      await answered(apiShareCipher(cipher.id, { cipher: body, collectionIds }));
      await syncedIfCurrent(ticket);
    },

    async updateCollections(cipher, collectionIds) {
      const ticket = ctx.guard.ticket();
      await answered(apiSetCipherCollections(cipher.id, collectionIds));
      await syncedIfCurrent(ticket);
    },

    async deleteCipher(id, permanent) {
      const ticket = ctx.guard.ticket();
      await answered(permanent ? apiDeleteCipher(id) : apiTrashCipher(id));
      const now = new Date(ctx.now()).toISOString();
      patchRecord(ticket, "ciphers", permanent ? { remove: id } : { id, fields: { deletedDate: now } });
    },

    async restoreCipher(id) {
      const ring = ctx.requireUnlockedKeys();
      const ticket = ctx.guard.ticket();
      // The server's copy: its new revision date is what the next edit must name.
      const restored = await answered(apiRestoreCipher(id));
      patchRecord(ticket, "ciphers", { put: [restored, await decryptCipher(restored, ring)], keepPlace: true });
    },

    async toggleFavorite(cipher) {
      const ring = ctx.requireUnlockedKeys();
      const ticket = ctx.guard.ticket();
      const updated = await answered(apiUpdateCipherPartial(cipher.id, cipher.folderId, !cipher.favorite));
      patchRecord(ticket, "ciphers", { put: [updated, await decryptCipher(updated, ring)], keepPlace: true });
    },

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

    async saveFolder(id, name) {
      const ring = ctx.requireUnlockedKeys();
      const ticket = ctx.guard.ticket();
      // Folders are always personal.
      const encrypted = await encryptText(name, ring.userKey);
      const saved = await answered(id ? apiUpdateFolder(id, { name: encrypted }) : apiCreateFolder({ name: encrypted }));
      const folder = await decryptFolder(saved, ring.userKey);
      patchRecord(ticket, "folders", { put: [saved, folder] });
      return saved.id;
    },

    async deleteFolder(id) {
      const ticket = ctx.guard.ticket();
      await answered(apiDeleteFolder(id));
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
      const { body, key, material } = await encryptSend(draft, ring.userKey);
      let saved: ServerSend;
      if (draft.id) {
        // The stored file stays: a file given with an edit is not uploaded.
        saved = await answered(apiUpdateSend(draft.id, body));
      } else if (file) {
        // Read and encrypted in pieces: a Send file may be as large as 500 MB.
        const content = await encryptFileAsBlob(await fileBlob(file), key);
        // Only this Send has this key material.
        const own = toBase64(material);
        const created = await recordThenFile(ticket, {
          create: () => apiCreateFileSend(body, content.size),
          async upload({ sendResponse }) {
            const fileId = sendResponse.file?.id;
            if (!fileId) throw new Error("The server did not accept the file");
            await apiUploadSendFile(sendResponse.id, fileId, content, body.file?.fileName ?? "");
          },
          idOf: ({ sendResponse }) => sendResponse.id,
          own: (vault) => vault.sends.filter((send) => send.keyMaterial === own).map((send) => send.id),
          remove: (id) => apiDeleteSend(id),
          told: {
            removed: "so no Send was created.",
            left: `The Send "${draft.name}" remains without its file; delete it from the list.`,
            unknown: `The Send "${draft.name}" may have been created without its file; if the list shows it after the next sync, delete it.`,
          },
        });
        saved = created.sendResponse;
      } else {
        saved = await answered(apiCreateSend(body));
      }
      const send: DecryptedSend = await decryptSend(saved, ring.userKey);
      patchRecord(ticket, "sends", { put: [saved, send] });
      return send;
    },

    async deleteSend(id) {
      const ticket = ctx.guard.ticket();
      await answered(apiDeleteSend(id));
      patchRecord(ticket, "sends", { remove: id });
    },

    async removeSendPassword(id) {
      const ring = ctx.requireUnlockedKeys();
      const ticket = ctx.guard.ticket();
      const reply = await answered(apiRemoveSendPassword(id));
      const send = await decryptSend(reply, ring.userKey);
      patchRecord(ticket, "sends", { replace: [reply, send] });
    },
  };
}
