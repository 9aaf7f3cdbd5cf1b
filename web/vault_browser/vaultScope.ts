import type { DecryptedCipher, OrganizationSummary } from "../vault_crypto";

/** "all", "mine" (items without an organisation) or an organisation id. */
export type VaultScope = string;

export function inVaultScope(item: DecryptedCipher, scope: VaultScope): boolean {
  if (scope === "all") return true;
  if (scope === "mine") return !item.organizationId;
  return item.organizationId === scope;
}

/** A `v` value naming no organisation of the vault (one the user has left, say) counts as "all". */
export function resolveVaultScope(value: string | null, organizations: readonly OrganizationSummary[]): VaultScope {
  if (!value || value === "all") return "all";
  if (value === "mine") return "mine";
  return organizations.some((o) => o.id === value) ? value : "all";
}

export function vaultScopeLabel(scope: VaultScope, orgNames: ReadonlyMap<string, string>): string {
  if (scope === "all") return "All vaults";
  if (scope === "mine") return "My vault";
  return orgNames.get(scope) ?? "Organization";
}
