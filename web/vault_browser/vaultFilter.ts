import { CipherKind, type DecryptedCipher, type DecryptedVault } from "../vault_crypto";

export type VaultFilter =
  | { kind: "all" | "favorites" | "trash" | "totp" }
  | { kind: "type"; type: number }
  /** `id` null: items without a folder. */
  | { kind: "folder"; id: string | null }
  | { kind: "collection"; id: string }
  /** `id` null: the personal vault. */
  | { kind: "org"; id: string | null };

/** Id to name of the vault's folders, collections and organisations. */
export interface VaultNameMaps {
  readonly folders: Map<string, string>;
  readonly collections: Map<string, string>;
  readonly orgs: Map<string, string>;
}

/**
 * Each map is made when it is first read: a server's hundred thousand
 * folders would otherwise take a map of their own with every new vault,
 * most often for no reader at all.
 */
export function vaultNameMaps(vault: DecryptedVault): VaultNameMaps {
  let folders: Map<string, string> | undefined;
  let collections: Map<string, string> | undefined;
  let orgs: Map<string, string> | undefined;
  return {
    get folders() {
      return (folders ??= new Map(vault.folders.map((f) => [f.id, f.name])));
    },
    get collections() {
      return (collections ??= new Map(vault.collections.map((c) => [c.id, c.name])));
    },
    get orgs() {
      return (orgs ??= new Map(vault.organizations.map((o) => [o.id, o.name])));
    },
  };
}

const PLAIN_KINDS = new Set(["all", "favorites", "trash", "totp"]);

/** Nothing stands for the vault home. */
export function parseVaultFilter(text: string | null | undefined): VaultFilter | null {
  if (!text) return null;
  if (PLAIN_KINDS.has(text)) return { kind: text as "all" | "favorites" | "trash" | "totp" };
  const [prefix, value = ""] = text.split(":");
  // An empty value yields a filter that no item matches (no item has an empty id or kind NaN).
  switch (prefix) {
    case "type":
      return { kind: "type", type: value === "" ? Number.NaN : Number(value) };
    case "folder":
      return { kind: "folder", id: value === "none" ? null : value };
    case "collection":
      return { kind: "collection", id: value };
    case "org":
      return { kind: "org", id: value === "mine" ? null : value };
    default:
      return null;
  }
}

export function serializeVaultFilter(filter: VaultFilter): string {
  switch (filter.kind) {
    case "type":
      return `type:${filter.type}`;
    case "folder":
      return `folder:${filter.id ?? "none"}`;
    case "collection":
      return `collection:${filter.id}`;
    case "org":
      return `org:${filter.id ?? "mine"}`;
    default:
      return filter.kind;
  }
}

export function sameVaultFilter(a: VaultFilter | null, b: VaultFilter | null): boolean {
  return (a ? serializeVaultFilter(a) : "") === (b ? serializeVaultFilter(b) : "");
}

export function hasTotpText(item: DecryptedCipher): boolean {
  return item.type === CipherKind.Login && !!item.login?.totp;
}

export function matchesVaultFilter(item: DecryptedCipher, filter: VaultFilter | null): boolean {
  if (!filter) return !item.deletedDate;
  if (filter.kind === "trash") return !!item.deletedDate;
  if (item.deletedDate) return false;
  switch (filter.kind) {
    case "all":
      return true;
    case "favorites":
      return item.favorite;
    case "totp":
      return hasTotpText(item);
    case "type":
      return item.type === filter.type;
    case "folder":
      return (item.folderId ?? null) === filter.id;
    case "collection":
      return item.collectionIds.includes(filter.id);
    case "org":
      return (item.organizationId ?? null) === filter.id;
  }
}

export function vaultFilterTitle(filter: VaultFilter | null, maps: VaultNameMaps, typeTitle: (kind: number) => string): string {
  if (!filter) return "Vault";
  switch (filter.kind) {
    case "all":
      return "All items";
    case "favorites":
      return "Favorites";
    case "trash":
      return "Trash";
    case "totp":
      return "Verification codes";
    case "type":
      return typeTitle(filter.type);
    case "folder":
      return filter.id === null ? "No folder" : (maps.folders.get(filter.id) ?? "Folder");
    case "collection":
      return maps.collections.get(filter.id) ?? "Collection";
    case "org":
      return filter.id === null ? "My vault" : (maps.orgs.get(filter.id) ?? "Organization");
  }
}
