import type { ImportBody } from "../server_api";
import { encryptCipher, encryptText, type SymmetricKey, type UnlockedKeys } from "../vault_crypto";
import type { ImportParseResult } from "./importResult";

/** The bulk request: every item and folder name encrypted under the user key, one after another. */
export async function buildImportRequest(result: ImportParseResult, userKey: SymmetricKey): Promise<ImportBody> {
  const keys: UnlockedKeys = { userKey, orgKeys: new Map() };
  const ciphers = [];
  // The folders travel by the relationships, never inside the items.
  for (const cipher of result.ciphers) ciphers.push(await encryptCipher({ ...cipher, folderId: null }, keys));
  const folders = [];
  for (const name of result.folders) folders.push({ name: await encryptText(name, userKey) });
  return {
    ciphers,
    folders,
    folderRelationships: result.folderRelationships.map(([key, value]) => ({ key, value })),
  };
}
