// The import file read in a worker of its own where the platform has one,
// else here. The items come back as JSON text in chunks, parsed one chunk per
// task, so neither the reading nor the copy back holds the page's frames.
import type { DecryptedCipher } from "../vault_crypto";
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

class WorkerUnavailable extends Error {}

function parseInWorker(job: ParseJob): Promise<ParseReply> {
  return new Promise((resolve, reject) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL("./parseImport.worker.ts", import.meta.url), { type: "module" });
    } catch (error) {
      return reject(new WorkerUnavailable(error instanceof Error ? error.message : String(error)));
    }
    worker.onmessage = (event: MessageEvent<ParseReply>) => {
      worker.terminate();
      resolve(event.data);
    };
    worker.onerror = (event: ErrorEvent) => {
      event.preventDefault();
      worker.terminate();
      reject(new WorkerUnavailable(event.message || "the worker script failed to load"));
    };
    worker.postMessage(job);
  });
}

/** `parseImportFile`, off the page's thread where it can be. */
export async function parseImportFileOffThread(format: ImportFormatValue, text: string, keys: ImportKeys): Promise<ImportParseResult> {
  if (typeof globalThis.Worker !== "function") return parseImportFile(format, text, keys);
  let reply: ParseReply;
  try {
    reply = await parseInWorker({ format, text, userKey: keys.userKey.key, password: keys.password ?? null });
  } catch (error) {
    if (!(error instanceof WorkerUnavailable)) throw error;
    console.warn("Import worker unavailable, reading the file on this thread", error.message);
    return parseImportFile(format, text, keys);
  }
  return fromReply(reply);
}
