// What the import worker answers: the file read by `parseImportFile`, its
// items as JSON text in chunks, or what the reading failed with.
import { reasonOf } from "../bytes";
import type { ImportFormatValue } from "./importFormats";
import type { ImportParseResult } from "./importResult";
import { FilePasswordRequiredError, type ImportKeys, parseImportFile } from "./parseImportFile";

export interface ParseJob {
  format: ImportFormatValue;
  text: string;
  userKey: Uint8Array;
  password: string | null;
}

export type ParseReply =
  | { ok: true; folders: string[]; folderRelationships: ImportParseResult["folderRelationships"]; chunks: string[] }
  | { ok: false; passwordRequired: boolean; message: string };

const CHUNK_ITEMS = 1_000;

/** The worker's answer: what `parseImportFile` gives, or what it failed with. */
export async function parseReply(format: ImportFormatValue, text: string, keys: ImportKeys): Promise<ParseReply> {
  try {
    const { ciphers, folders, folderRelationships } = await parseImportFile(format, text, keys);
    const chunks = [];
    for (let start = 0; start < ciphers.length; start += CHUNK_ITEMS)
      chunks.push(JSON.stringify(ciphers.slice(start, start + CHUNK_ITEMS)));
    return { ok: true, folders, folderRelationships, chunks };
  } catch (error) {
    return { ok: false, passwordRequired: error instanceof FilePasswordRequiredError, message: reasonOf(error) };
  }
}
