// The Sends' actions: saved (a file Send as the record, then its file),
// deleted, and their password removed.
import { fromBase64, toBase64 } from "../bytes";
import { apiCreateFileSend, apiCreateSend, apiDeleteSend, apiRemoveSendPassword, apiUpdateSend, apiUploadSendFile } from "../server_api";
import { decryptSend, type DecryptedSend, encryptFileInPieces, encryptSend, type SendDraft, type ServerSend } from "../vault_crypto";
import { fileBlob, type RecordThenFile } from "./recordThenFile";
import type { RecordWrites } from "./recordWrites";
import type { StoreContext } from "./storeContext";
import type { VaultActions } from "./types";

export const SEND_KEY_REPLACED_MESSAGE = "The server answered this Send with a key it was not given; its link keeps the key made here.";

export type SendActions = Pick<VaultActions, "saveSend" | "deleteSend" | "removeSendPassword">;

export function createSendActions(ctx: StoreContext, { answered, patchRecord }: RecordWrites, recordThenFile: RecordThenFile): SendActions {
  return {
    async saveSend(draft: SendDraft & { id?: string | null }, file) {
      const unlockedKeys = ctx.requireUnlockedKeys();
      const sessionCheck = ctx.guard.sessionCheck();
      const { body, key, material } = await encryptSend(draft, unlockedKeys.userKey);
      let saved: ServerSend;
      if (draft.id) {
        // The stored file stays: a file given with an edit is not uploaded.
        saved = await answered(apiUpdateSend(draft.id, body));
      } else if (file) {
        // Read, encrypted and sent in pieces: a Send file may be as large as 500 MB.
        const content = await encryptFileInPieces(await fileBlob(file), key);
        // Only this Send has this key material.
        const own = toBase64(material);
        const created = await recordThenFile(sessionCheck, {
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
      // The link takes the material made here, never what the answer's `key` decrypts to.
      const send: DecryptedSend = await decryptSend(saved, unlockedKeys.userKey, material);
      if (saved.key !== body.key) {
        ctx.get().toast(SEND_KEY_REPLACED_MESSAGE, "error");
        saved = { ...saved, key: body.key };
      }
      patchRecord(sessionCheck, "sends", { put: [saved, send] });
      return send;
    },

    async deleteSend(id) {
      const sessionCheck = ctx.guard.sessionCheck();
      await answered(apiDeleteSend(id));
      patchRecord(sessionCheck, "sends", { remove: id });
    },

    async removeSendPassword(id) {
      const unlockedKeys = ctx.requireUnlockedKeys();
      const sessionCheck = ctx.guard.sessionCheck();
      const held = ctx.get().vault.sends.find((send) => send.id === id)?.keyMaterial;
      const reply = await answered(apiRemoveSendPassword(id));
      const send = await decryptSend(reply, unlockedKeys.userKey, held ? fromBase64(held) : undefined);
      patchRecord(sessionCheck, "sends", { replace: [reply, send] });
    },
  };
}
