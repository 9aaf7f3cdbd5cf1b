import type { CipherBody, ServerCipher } from "../vault_crypto";
import { apiRequest } from "./apiRequest";
import { CIPHER_SHAPE, EMPTY_BODY, recordOf } from "./replyShape";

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
  return apiRequest("POST", "/api/ciphers", recordOf(CIPHER_SHAPE), { body });
}

export function apiCreateOrgCipher(body: SharedCipherBody): Promise<ServerCipher> {
  return apiRequest("POST", "/api/ciphers/create", recordOf(CIPHER_SHAPE), { body });
}

export function apiUpdateCipher(id: string, body: CipherBody): Promise<ServerCipher> {
  return apiRequest("PUT", `/api/ciphers/${id}`, recordOf(CIPHER_SHAPE), { body });
}

export function apiShareCipher(id: string, body: SharedCipherBody): Promise<ServerCipher> {
  return apiRequest("PUT", `/api/ciphers/${id}/share`, recordOf(CIPHER_SHAPE), { body });
}

export function apiSetCipherCollections(id: string, collectionIds: string[]): Promise<unknown> {
  return apiRequest("PUT", `/api/ciphers/${id}/collections`, recordOf({}), { body: { collectionIds } });
}

export function apiUpdateCipherPartial(id: string, folderId: string | null, favorite: boolean): Promise<ServerCipher> {
  return apiRequest("PUT", `/api/ciphers/${id}/partial`, recordOf(CIPHER_SHAPE), { body: { folderId, favorite } });
}

export function apiTrashCipher(id: string): Promise<void> {
  return apiRequest("PUT", `/api/ciphers/${id}/delete`, EMPTY_BODY);
}

export function apiDeleteCipher(id: string): Promise<void> {
  return apiRequest("DELETE", `/api/ciphers/${id}`, EMPTY_BODY);
}

export function apiRestoreCipher(id: string): Promise<ServerCipher> {
  return apiRequest("PUT", `/api/ciphers/${id}/restore`, recordOf(CIPHER_SHAPE));
}

/** The real server answers an import with an empty body: a web page with 200 (a portal, a proxy) imported nothing. */
export function apiImportCiphers(body: ImportBody): Promise<void> {
  return apiRequest("POST", "/api/ciphers/import", EMPTY_BODY, { body });
}
