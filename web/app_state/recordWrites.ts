// What the vault data actions share: the write through `written`, the patch
// of both copies (the cached encrypted sync and the decrypted vault) in one
// step, and the sync after a change, each only while the session the action
// began in still holds.
import { changedList, type ListChange, type SyncChange, type SyncRecordList } from "../vault_sync";
import { type DecryptedVault, placedByName } from "../vault_crypto";
import type { SessionCheck } from "./sessionGuard";
import type { StoreContext } from "./storeContext";
import { syncedAfterChange } from "./syncAfterChange";
import { written } from "./written";

interface Entry {
  id: string;
}

type Decrypted = Entry & { name: string };

/**
 * A change to one record. `put` stores the server's form and the decrypted
 * form, at the end of the cached list unless `keepPlace`; `replace` changes
 * only a record both copies already hold.
 */
export type RecordChange =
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

export interface RecordWrites {
  /** The answer of a write to the server, made just now. */
  answered<T>(request: Promise<T>): Promise<T>;
  /** Applies both patches in one step. */
  patch(sessionCheck: SessionCheck, cached: SyncChange[], vault: (vault: DecryptedVault) => Partial<DecryptedVault>): void;
  /** One record list changed alike in both copies. */
  patchRecord(sessionCheck: SessionCheck, list: SyncRecordList, change: RecordChange): void;
  /** The sync after a change; whether it brought the server's state. */
  syncedIfCurrent(sessionCheck: SessionCheck, told?: { toldByCaller: boolean }): Promise<boolean>;
}

export function createRecordWrites(ctx: StoreContext): RecordWrites {
  const patch: RecordWrites["patch"] = (sessionCheck, cached, vault) => {
    if (ctx.guard.holds(sessionCheck)) ctx.patchVault({ cached, vault });
  };
  return {
    answered: (request) => written(ctx.get, request),
    patch,
    patchRecord(sessionCheck, list, change) {
      patch(sessionCheck, [{ list, ...changeOf(change, 0) } as SyncChange], (vault) => {
        const next = changedList<Entry>(vault[list], changeOf(change, 1));
        if (!("put" in change)) return { [list]: next };
        const id = change.put[1].id;
        return {
          [list]: placedByName(
            next as Decrypted[],
            next.findIndex((entry) => entry.id === id),
          ),
        };
      });
    },
    syncedIfCurrent: async (sessionCheck, told) => ctx.guard.holds(sessionCheck) && (await syncedAfterChange(ctx.get, told)),
  };
}
