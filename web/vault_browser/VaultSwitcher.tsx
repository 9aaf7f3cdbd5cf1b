import { useNavigate } from "react-router";
import { ActionMenu, type ActionMenuItem, ChevronDownIcon, joinClasses, SettingsIcon } from "../ui_foundation";
import { BuildingIcon, LayersIcon, MyVaultIcon } from "./icons";
import type { VaultNav } from "./vaultNav";
import { vaultScopeLabel } from "./vaultScope";

/** The scope pill of narrow and medium windows; only for members of an organisation. */
export function VaultSwitcher({ nav }: { nav: VaultNav }) {
  const navigate = useNavigate();
  const { vault, scope, counts, maps, setScope } = nav;
  if (vault.organizations.length === 0) return null;
  const ScopeIcon = scope === "all" ? LayersIcon : scope === "mine" ? MyVaultIcon : BuildingIcon;
  const count = (key: string) => counts.scopes.get(key) ?? 0;
  const items: ActionMenuItem[] = [
    { label: `All vaults (${count("all")})`, icon: <LayersIcon className="size-4" />, onClick: () => setScope("all") },
    { label: `My vault (${count("mine")})`, icon: <MyVaultIcon className="size-4" />, onClick: () => setScope("mine") },
    ...vault.organizations.map((org) => ({
      label: `${org.name} (${count(org.id)})`,
      icon: <BuildingIcon className="size-4" />,
      onClick: () => setScope(org.id),
    })),
    { label: "Manage organizations", icon: <SettingsIcon className="size-4" />, onClick: () => navigate("/settings/organizations") },
  ];
  return (
    <ActionMenu
      label="Switch vault"
      items={items}
      triggerClassName="!h-8 !w-auto max-w-full gap-1.5 !rounded-full border border-line bg-surface px-3 text-sm !text-fg"
      trigger={
        <>
          <ScopeIcon className={joinClasses("size-4 shrink-0", scope !== "all" && "text-primary")} />
          <span className="truncate">{vaultScopeLabel(scope, maps.orgs)}</span>
          <ChevronDownIcon className="size-4 shrink-0 text-muted" />
        </>
      }
    />
  );
}
