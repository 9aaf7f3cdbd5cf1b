import { useCallback } from "react";
import { useNavigate, useSearchParams } from "react-router";
import { useAppState } from "../ui_foundation";
import { resolveVaultScope, type VaultScope } from "./vaultScope";
import { withScope } from "../vault_items";

/** The scope of the address and its setter, which closes an open item and clears filter and search. */
export function useVaultScope(): [VaultScope, (scope: VaultScope) => void] {
  const [params] = useSearchParams();
  const organizations = useAppState((s) => s.vault.organizations);
  const navigate = useNavigate();
  const scope = resolveVaultScope(params.get("v"), organizations);
  const setScope = useCallback((next: VaultScope) => navigate(`/vault${withScope(params, next)}`), [navigate, params]);
  return [scope, setScope];
}
