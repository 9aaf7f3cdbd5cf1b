import type { CipherBody, ServerCipher } from "../vault_crypto";
import { apiRequest } from "./apiRequest";
import { CIPHER_SHAPE, emptyAnswer, recordAnswer } from "./replyShape";

export interface SharedCipherBody {
  cipher: CipherBody;
  collectionIds: string[];
}

/** The import request; its content is built by the importer. */
export interface ImportBody {
  ciphers: CipherBody[];
  /** With `id`, the server files the items into that existing folder of the user. */
  folders: Array<{ name: string; id?: string }>;
  folderRelationships: Array<{ key: number; value: number }>;
}

export function apiCreateCipher(body: CipherBody): Promise<ServerCipher> {
  return recordAnswer(apiRequest("POST", "/api/ciphers", { body }), CIPHER_SHAPE);
}

export function apiCreateOrgCipher(body: SharedCipherBody): Promise<ServerCipher> {
  return recordAnswer(apiRequest("POST", "/api/ciphers/create", { body }), CIPHER_SHAPE);
}

export function apiUpdateCipher(id: string, body: CipherBody): Promise<ServerCipher> {
  return recordAnswer(apiRequest("PUT", `/api/ciphers/${id}`, { body }), CIPHER_SHAPE);
}

export function apiShareCipher(id: string, body: SharedCipherBody): Promise<ServerCipher> {
  return recordAnswer(apiRequest("PUT", `/api/ciphers/${id}/share`, { body }), CIPHER_SHAPE);
}

export function apiSetCipherCollections(id: string, collectionIds: string[]): Promise<unknown> {
  return recordAnswer(apiRequest("PUT", `/api/ciphers/${id}/collections`, { body: { collectionIds } }), {});
}

export function apiUpdateCipherPartial(id: string, folderId: string | null, favorite: boolean): Promise<ServerCipher> {
  return recordAnswer(apiRequest("PUT", `/api/ciphers/${id}/partial`, { body: { folderId, favorite } }), CIPHER_SHAPE);
}

export function apiTrashCipher(id: string): Promise<unknown> {
  return apiRequest("PUT", `/api/ciphers/${id}/delete`);
}

export function apiDeleteCipher(id: string): Promise<unknown> {
  return apiRequest("DELETE", `/api/ciphers/${id}`);
}

export function apiRestoreCipher(id: string): Promise<ServerCipher> {
  return recordAnswer(apiRequest("PUT", `/api/ciphers/${id}/restore`), CIPHER_SHAPE);
}

/** The real server answers an import with an empty body: a web page with 200 (a portal, a proxy) imported nothing. */
export function apiImportCiphers(body: ImportBody): Promise<void> {
  return emptyAnswer(apiRequest("POST", "/api/ciphers/import", { body }));
}
