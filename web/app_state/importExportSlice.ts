// The import and the export as store actions: the screens hand over the source
// or the choices and ask the user when the action asks them; the keys, the
// reading of an encrypted file, the encryption and the requests stay here.
import { utf8Encode } from "../bytes";
import { apiImportCiphers, type SyncData } from "../server_api";
import { encryptNewItems } from "../vault_sync";
import { type DecryptedVault, type SymmetricKey } from "../vault_crypto";
import {
  exportAccountEncryptedJson,
  exportCsv,
  exportFileName,
  exportPasswordProtectedJson,
  exportPlainJson,
  type ImportParseResult,
  type ImportRun,
  leftOutOfCsv,
  parseImportFileOffThread,
  runImport,
  unreadableForExport,
} from "../vault_transfer";
import { saveFileThroughHost } from "./files";
import type { StoreContext } from "./storeContext";
import { syncedAfterChange } from "./syncAfterChange";
import type { ExportChoices, ExportLeftOut, ImportExportActions } from "./types";

export const NOTHING_TO_IMPORT_MESSAGE = "Select a file or paste the contents to import.";
export const NO_ITEMS_MESSAGE = "No items were found in the file.";
export const MISSING_DESTINATION_MESSAGE = "The destination folder no longer exists. Choose another folder.";
const NOT_SYNCED_MESSAGE = "The vault has not been synced yet.";

const sessionEnded = (what: string) => `The vault was locked or another account was opened, so nothing was ${what}.`;

export type ImportExportContext = Pick<StoreContext, "get" | "guard" | "requireUnlockedKeys" | "wholeCachedSync">;

/** Every item into the one chosen folder, whatever the file said. */
function intoFolder(result: ImportParseResult, folderName: string): ImportParseResult {
  return { ...result, folders: [folderName], folderRelationships: result.ciphers.map((_, index) => [index, 0]) };
}

function leftOutOf(vault: DecryptedVault, choices: ExportChoices): ExportLeftOut | null {
  // The account-restricted form copies the server's encrypted data and loses nothing.
  if (choices.format === "encrypted_json" && choices.exportType === "account") return null;
  const count: ExportLeftOut = unreadableForExport(vault.ciphers, vault.folders);
  const kinds = choices.format === "csv" ? leftOutOfCsv(vault.ciphers) : null;
  if (kinds && Object.values(kinds).some((n) => n > 0)) count.kinds = kinds;
  return count.items > 0 || count.folders > 0 || count.kinds ? count : null;
}

async function exportDocument(
  vault: DecryptedVault,
  choices: ExportChoices,
  userKey: SymmetricKey,
  sync: () => Promise<SyncData | undefined>,
) {
  const { format, exportType, filePassword } = choices;
  if (format === "csv") return exportCsv(vault.ciphers, vault.folders);
  if (format === "json") return exportPlainJson(vault.ciphers, vault.folders);
  if (exportType === "password") return exportPasswordProtectedJson(exportPlainJson(vault.ciphers, vault.folders), filePassword);
  // The encrypted items are not kept in memory: they are read back from the cache.
  const cached = await sync();
  if (!cached) throw new Error(NOT_SYNCED_MESSAGE);
  return exportAccountEncryptedJson(cached.ciphers, cached.folders, userKey);
}

export function createImportExportSlice(ctx: ImportExportContext): ImportExportActions {
  return {
    async importItems(choices, confirm, progress) {
      const source = choices.file ? await choices.file.text() : choices.pasted;
      if (source.trim() === "") throw new Error(NOTHING_TO_IMPORT_MESSAGE);
      const sessionCheck = ctx.guard.sessionCheck();
      const { userKey } = ctx.requireUnlockedKeys();
      let result = await parseImportFileOffThread(choices.format, source, { userKey, password: choices.password || null });
      if (result.ciphers.length === 0) throw new Error(NO_ITEMS_MESSAGE);
      const destination = choices.folderId ? ctx.get().vault.folders.find((folder) => folder.id === choices.folderId) : undefined;
      // A folder deleted meanwhile must not come back as a new folder without a name.
      if (choices.folderId && !destination) throw new Error(MISSING_DESTINATION_MESSAGE);
      if (destination) result = intoFolder(result, destination.name);
      if (!(await confirm(result.ciphers.length))) return null;
      if (!ctx.guard.holds(sessionCheck)) throw new Error(sessionEnded("imported"));

      let synced = false;
      const run: ImportRun = {
        encrypt: encryptNewItems,
        createFolder: (name) => ctx.get().saveFolder(null, name),
        send: async (body) => {
          // The requests carry the tokens of the account open now.
          if (!ctx.guard.holds(sessionCheck)) throw new Error(sessionEnded("sent"));
          await apiImportCiphers(body);
        },
        // The items are known by their encrypted names, which the server keeps as sent
        // and which no other item has: a fresh IV each.
        countArrived: async (items) => {
          if (!ctx.guard.holds(sessionCheck)) return null;
          synced = true;
          // When no sync tells, the import's own failure says so.
          if (!(await syncedAfterChange(ctx.get, { toldByCaller: true }))) return null;
          const sync = ctx.guard.holds(sessionCheck) ? await ctx.wholeCachedSync() : undefined;
          if (!sync) return null;
          const names = new Set(items.map((item) => item.name));
          return sync.ciphers.filter((cipher) => typeof cipher.name === "string" && names.has(cipher.name)).length;
        },
      };
      const imported = await runImport(result, userKey, { run, destinationId: destination?.id, progress });
      // The import is told as soon as its requests answered; a refresh that fails is its own news.
      if (!synced && ctx.guard.holds(sessionCheck)) void syncedAfterChange(ctx.get);
      return imported;
    },

    async exportVault(choices, confirm) {
      const sessionCheck = ctx.guard.sessionCheck();
      if (!(await confirm(leftOutOf(ctx.get().vault, choices)))) return null;
      // A lock empties the vault: the export must not write that out as the vault.
      if (!ctx.guard.holds(sessionCheck)) throw new Error(sessionEnded("exported"));
      const { userKey } = ctx.requireUnlockedKeys();
      const vault = ctx.get().vault;
      const text = await exportDocument(vault, choices, userKey, ctx.wholeCachedSync);
      const written = await saveFileThroughHost(exportFileName(choices.format), utf8Encode(text));
      return { written, leftOut: leftOutOf(vault, choices) };
    },
  };
}
