// The items' actions: saved, moved into an organisation, given collections,
// trashed or deleted, restored, marked as a favourite.
import {
  apiCreateCipher,
  apiCreateOrgCipher,
  apiDeleteCipher,
  apiRestoreCipher,
  apiSetCipherCollections,
  apiShareCipher,
  apiTrashCipher,
  apiUpdateCipher,
  apiUpdateCipherPartial,
} from "../server_api";
import { cachedItem } from "../vault_sync";
import {
  type CipherBody,
  type DecryptedCipher,
  decryptCipher,
  encryptCipher,
  type ServerCipher,
  type UnlockedKeys,
  updatePasswordHistory,
} from "../vault_crypto";
import { keptOverSaved } from "./heldOverSync";
import type { RecordWrites } from "./recordWrites";
import type { SessionCheck } from "./sessionGuard";
import type { StoreContext } from "./storeContext";
import type { VaultActions } from "./types";

export const UNKEYED_ATTACHMENTS_MESSAGE =
  "This item has attachments that would become unreadable in an organization. " +
  "Download them and remove them from the item, move it, then attach them again.";

// The members that hold one kind's details: a save sends the one of its kind.
const KIND_PARTS = ["login", "card", "identity", "secureNote", "sshKey"] as const;

/**
 * The body with the details of other kinds that the stored record holds sent
 * back as stored: a save never drops what it did not show, as when the server
 * has re-typed a login as a note.
 */
function withPartsNotShown(body: CipherBody, stored: ServerCipher | undefined): CipherBody {
  if (!stored) return body;
  const kept = { ...body } as Record<string, unknown>;
  const record = stored as unknown as Record<string, unknown>;
  for (const part of KIND_PARTS) if (kept[part] == null && record[part] != null) kept[part] = record[part];
  return kept as unknown as CipherBody;
}

export type CipherActions = Pick<
  VaultActions,
  "saveCipher" | "moveToOrganization" | "updateCollections" | "deleteCipher" | "restoreCipher" | "toggleFavorite"
>;

export function createCipherActions(ctx: StoreContext, { answered, patchRecord, syncedIfCurrent }: RecordWrites): CipherActions {
  /**
   * The item as the cached copy holds it: a save sends back its texts that the
   * user left alone as they are. None when the copy cannot be read; the texts
   * are then encrypted anew.
   */
  const storedForm = async (id: string): Promise<ServerCipher | undefined> => {
    const account = ctx.get().account;
    if (!account?.sync) return undefined;
    try {
      return await cachedItem(id, account.sync.changes, {
        item: (itemId) => ctx.cache.readItem(account.userId, itemId),
        body: ctx.cachedSyncBody,
      });
    } catch (error) {
      console.warn("The cached copy of an item could not be read, so all its texts are encrypted anew", error);
      return undefined;
    }
  };

  /**
   * A write's answer for an item, taken into both copies: the server's word on
   * it, but with the protections of `held` (the item as the user left it) kept.
   */
  const taken = async (sessionCheck: SessionCheck, held: DecryptedCipher | null, record: ServerCipher, unlockedKeys: UnlockedKeys) => {
    const answer = await decryptCipher(record, unlockedKeys);
    const kept = held ? keptOverSaved(held, answer, record) : { item: answer, record, notice: null };
    patchRecord(sessionCheck, "ciphers", { put: [kept.record, kept.item], keepPlace: true });
    if (kept.notice && ctx.guard.holds(sessionCheck)) ctx.get().toast(kept.notice, "error");
    return kept.item;
  };

  return {
    async saveCipher(cipher, collectionIds = []) {
      const unlockedKeys = ctx.requireUnlockedKeys();
      const sessionCheck = ctx.guard.sessionCheck();
      const previous = cipher.id ? (ctx.get().vault.ciphers.find((item) => item.id === cipher.id) ?? null) : null;
      const stored = cipher.id ? await storedForm(cipher.id) : undefined;
      const body = withPartsNotShown(await encryptCipher(updatePasswordHistory(cipher, previous), unlockedKeys, stored), stored);
      const saved = await answered(
        cipher.id
          ? apiUpdateCipher(cipher.id, body)
          : cipher.organizationId
            ? apiCreateOrgCipher({ cipher: body, collectionIds })
            : apiCreateCipher(body),
      );
      return taken(sessionCheck, cipher, saved, unlockedKeys);
    },

    async moveToOrganization(cipher, organizationId, collectionIds) {
      const unlockedKeys = ctx.requireUnlockedKeys();
      // Such files are encrypted with the personal item key, which the move replaces.
      if (cipher.attachments.some((attachment) => !attachment.key)) throw new Error(UNKEYED_ATTACHMENTS_MESSAGE);
      const sessionCheck = ctx.guard.sessionCheck();
      const body = await encryptCipher({ ...cipher, organizationId, key: null, folderId: null }, unlockedKeys, await storedForm(cipher.id));
      await answered(apiShareCipher(cipher.id, { cipher: body, collectionIds }));
      await syncedIfCurrent(sessionCheck);
    },

    async updateCollections(cipher, collectionIds) {
      const sessionCheck = ctx.guard.sessionCheck();
      await answered(apiSetCipherCollections(cipher.id, collectionIds));
      await syncedIfCurrent(sessionCheck);
    },

    async deleteCipher(id, permanent) {
      const sessionCheck = ctx.guard.sessionCheck();
      await answered(permanent ? apiDeleteCipher(id) : apiTrashCipher(id));
      const now = new Date(ctx.now()).toISOString();
      patchRecord(sessionCheck, "ciphers", permanent ? { remove: id } : { id, fields: { deletedDate: now } });
    },

    async restoreCipher(id) {
      const unlockedKeys = ctx.requireUnlockedKeys();
      const sessionCheck = ctx.guard.sessionCheck();
      // The server's copy: its new revision date is what the next edit must name.
      const held = ctx.get().vault.ciphers.find((item) => item.id === id) ?? null;
      await taken(sessionCheck, held, await answered(apiRestoreCipher(id)), unlockedKeys);
    },

    async toggleFavorite(cipher) {
      const unlockedKeys = ctx.requireUnlockedKeys();
      const sessionCheck = ctx.guard.sessionCheck();
      await taken(sessionCheck, cipher, await answered(apiUpdateCipherPartial(cipher.id, cipher.folderId, !cipher.favorite)), unlockedKeys);
    },
  };
}
