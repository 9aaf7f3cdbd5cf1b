// The folders' actions: saved under the user key, deleted with their items
// left in no folder.
import { apiCreateFolder, apiDeleteFolder, apiUpdateFolder } from "../server_api";
import { changedList } from "../vault_sync";
import { decryptFolder, encryptText } from "../vault_crypto";
import type { RecordWrites } from "./recordWrites";
import type { StoreContext } from "./storeContext";
import type { VaultActions } from "./types";

export type FolderActions = Pick<VaultActions, "saveFolder" | "deleteFolder">;

export function createFolderActions(ctx: StoreContext, { answered, patch, patchRecord }: RecordWrites): FolderActions {
  return {
    async saveFolder(id, name) {
      const unlockedKeys = ctx.requireUnlockedKeys();
      const sessionCheck = ctx.guard.sessionCheck();
      // Folders are always personal.
      const encrypted = await encryptText(name, unlockedKeys.userKey);
      const saved = await answered(id ? apiUpdateFolder(id, { name: encrypted }) : apiCreateFolder({ name: encrypted }));
      const folder = await decryptFolder(saved, unlockedKeys.userKey);
      patchRecord(sessionCheck, "folders", { put: [saved, folder] });
      return saved.id;
    },

    async deleteFolder(id) {
      const sessionCheck = ctx.guard.sessionCheck();
      await answered(apiDeleteFolder(id));
      patch(
        sessionCheck,
        [
          { list: "folders", remove: id },
          { list: "ciphers", unfile: id },
        ],
        (vault) => ({ folders: changedList(vault.folders, { remove: id }), ciphers: changedList(vault.ciphers, { unfile: id }) }),
      );
    },
  };
}
