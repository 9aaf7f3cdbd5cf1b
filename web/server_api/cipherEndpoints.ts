import type { CipherBody, ServerCipher } from "../vault_crypto";
import { apiRequest } from "./apiRequest";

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
  return apiRequest("POST", "/api/ciphers", { body });
}

export function apiCreateOrgCipher(body: SharedCipherBody): Promise<ServerCipher> {
  return apiRequest("POST", "/api/ciphers/create", { body });
}

export function apiUpdateCipher(id: string, body: CipherBody): Promise<ServerCipher> {
  return apiRequest("PUT", `/api/ciphers/${id}`, { body });
}

export function apiShareCipher(id: string, body: SharedCipherBody): Promise<unknown> {
  return apiRequest("PUT", `/api/ciphers/${id}/share`, { body });
}

export function apiSetCipherCollections(id: string, collectionIds: string[]): Promise<unknown> {
  return apiRequest("PUT", `/api/ciphers/${id}/collections`, { body: { collectionIds } });
}

export function apiUpdateCipherPartial(id: string, folderId: string | null, favorite: boolean): Promise<unknown> {
  return apiRequest("PUT", `/api/ciphers/${id}/partial`, { body: { folderId, favorite } });
}

export function apiTrashCipher(id: string): Promise<unknown> {
  return apiRequest("PUT", `/api/ciphers/${id}/delete`);
}

export function apiDeleteCipher(id: string): Promise<unknown> {
  return apiRequest("DELETE", `/api/ciphers/${id}`);
}

export function apiRestoreCipher(id: string): Promise<unknown> {
  return apiRequest("PUT", `/api/ciphers/${id}/restore`);
}

export function apiImportCiphers(body: ImportBody): Promise<unknown> {
  return apiRequest("POST", "/api/ciphers/import", { body });
}
