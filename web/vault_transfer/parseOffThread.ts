// The import file read in a worker of its own where the platform has one,
// else here. The items come back as JSON text in chunks, parsed one chunk per
// task, so neither the reading nor the copy back holds the page's frames.
import type { DecryptedCipher } from "../vault_crypto";
import { offThread, runInWorker, webWorker } from "../workers";
import type { ImportFormatValue } from "./importFormats";
import type { ImportParseResult } from "./importResult";
import { FilePasswordRequiredError, type ImportKeys, parseImportFile } from "./parseImportFile";
import type { ParseJob, ParseReply } from "./parseReply";

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve));

async function fromReply(reply: ParseReply): Promise<ImportParseResult> {
  if (!reply.ok) throw reply.passwordRequired ? new FilePasswordRequiredError() : new Error(reply.message);
  const ciphers: DecryptedCipher[] = [];
  for (const chunk of reply.chunks) {
    for (const cipher of JSON.parse(chunk) as DecryptedCipher[]) ciphers.push(cipher);
    await nextTask();
  }
  return { ciphers, folders: reply.folders, folderRelationships: reply.folderRelationships };
}

const parseWorker = () =>
  webWorker<ParseJob, ParseReply>(() => new Worker(new URL("./parseImport.worker.ts", import.meta.url), { type: "module" }));

/** `parseImportFile`, off the page's thread where it can be. */
export function parseImportFileOffThread(format: ImportFormatValue, text: string, keys: ImportKeys): Promise<ImportParseResult> {
  const job = { format, text, userKey: keys.userKey.key, password: keys.password ?? null };
  return offThread(
    "Import",
    () => runInWorker(parseWorker(), job).then(fromReply),
    () => parseImportFile(format, text, keys),
  );
}
