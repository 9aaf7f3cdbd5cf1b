import type { VaultFilter } from "./vaultFilter";
import type { VaultScope } from "./vaultScope";

/** The keys that preselect the new item's folder and owner from the list it was started in. */
export function newItemKeys(kind: number, filter: VaultFilter | null, scope: VaultScope): [string, string][] {
  const keys: [string, string][] = [["type", String(kind)]];
  if (filter?.kind === "folder" && filter.id) keys.push(["folderId", filter.id]);
  if (filter?.kind === "collection") keys.push(["collectionId", filter.id]);
  else if (filter?.kind === "org" && filter.id) keys.push(["organizationId", filter.id]);
  else if (scope !== "all" && scope !== "mine") keys.push(["organizationId", scope]);
  return keys;
}
