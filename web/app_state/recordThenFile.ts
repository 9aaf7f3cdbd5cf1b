// A write in two steps, a record and then its file (an attachment, a file
// Send). A record whose file never arrived would lead to nothing, so it is
// removed again and a retry makes the only one. When the first answer was
// lost the record's id was never learnt: a sync lists what arrived, and
// `own` picks out this write's records.
import { reasonWithin } from "../bytes";
import { mayHaveBeenApplied } from "../server_api";
import type { DecryptedVault } from "../vault_crypto";
import type { RecordWrites } from "./recordWrites";
import type { SessionCheck } from "./sessionGuard";
import type { StoreContext } from "./storeContext";

/** The steps of a write of a record and then its file, and what it tells when the file does not follow. */
export interface TwoSteps<R> {
  create(): Promise<R>;
  upload(created: R): Promise<void>;
  idOf(created: R): string;
  /** The ids of the records this write made, by what only it sent. */
  own(vault: DecryptedVault): string[];
  remove(id: string): Promise<void>;
  told: { removed: string; left: string; unknown: string };
}

// A chosen file is a Blob already, which the encryption reads piece by piece.
export async function fileBlob(file: { arrayBuffer(): Promise<ArrayBuffer> }): Promise<Blob> {
  return file instanceof Blob ? file : new Blob([await file.arrayBuffer()]);
}

export type RecordThenFile = <R>(sessionCheck: SessionCheck, steps: TwoSteps<R>) => Promise<R>;

export function createRecordThenFile(ctx: Pick<StoreContext, "get" | "guard">, writes: RecordWrites): RecordThenFile {
  /** The vault as the server holds it after everything before this call; null when no sync could tell, which the caller's failure says. */
  const vaultAfterSync = async (sessionCheck: SessionCheck): Promise<DecryptedVault | null> =>
    (await writes.syncedIfCurrent(sessionCheck, { toldByCaller: true })) && ctx.guard.holds(sessionCheck) ? ctx.get().vault : null;

  /** Removes the records `ids` names (null: no sync could tell); what is left is what the server lists then. */
  const removeUnfinished = async (
    sessionCheck: SessionCheck,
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
    const shown = await vaultAfterSync(sessionCheck);
    throw (shown ? own(shown).length > 0 : refused) ? failed(`. ${told.left}`) : failed(`, ${told.removed}`);
  };

  return async <R>(sessionCheck: SessionCheck, steps: TwoSteps<R>): Promise<R> => {
    let created: R;
    try {
      created = await steps.create();
    } catch (error) {
      // Refused, or it never got there: nothing was made.
      if (!mayHaveBeenApplied(error)) throw error;
      const vault = await vaultAfterSync(sessionCheck);
      return removeUnfinished(sessionCheck, error, vault && steps.own(vault), steps);
    }
    try {
      await steps.upload(created);
      return created;
    } catch (error) {
      return removeUnfinished(sessionCheck, error, [steps.idOf(created)], steps);
    }
  };
}
