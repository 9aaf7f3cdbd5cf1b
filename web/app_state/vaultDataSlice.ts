// The vault data actions, assembled by record kind: the items
// (cipherActions.ts), their attachments (attachmentActions.ts), the folders
// (folderActions.ts) and the Sends (sendActions.ts). Each goes to the server
// first, then patches both copies (the cached encrypted sync and the
// decrypted vault) in one step, or syncs (recordWrites.ts); a result that
// arrives after a lock or an account change is dropped.
import { createAttachmentActions } from "./attachmentActions";
import { createCipherActions } from "./cipherActions";
import { createFolderActions } from "./folderActions";
import { createRecordThenFile } from "./recordThenFile";
import { createRecordWrites } from "./recordWrites";
import { createSendActions } from "./sendActions";
import type { StoreContext } from "./storeContext";
import type { VaultActions } from "./types";

export function createVaultDataSlice(ctx: StoreContext): Omit<VaultActions, "sync" | "syncAfterChange"> {
  const writes = createRecordWrites(ctx);
  const recordThenFile = createRecordThenFile(ctx, writes);
  return {
    ...createCipherActions(ctx, writes),
    ...createAttachmentActions(ctx, writes, recordThenFile),
    ...createFolderActions(ctx, writes),
    ...createSendActions(ctx, writes, recordThenFile),
  };
}
