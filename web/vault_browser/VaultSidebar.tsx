import type { ReactNode } from "react";
import { useNavigate } from "react-router";
import { Spinner } from "../ui_foundation/Spinner";
import { BuildingIcon, ClockIcon, FolderIcon, FolderOpenIcon, FolderPlusIcon, LayersIcon, StarIcon, TrashIcon } from "./icons";
import { ITEM_TYPE_INFO, ITEM_TYPE_ORDER } from "./itemTypeInfo";
import { sameVaultFilter, serializeVaultFilter, type VaultFilter } from "./vaultFilter";
import { ICON_CLASS, type VaultNav } from "./vaultNav";
import { VaultNavEntry, VaultNavHeading, VaultScopeEntries } from "./VaultNavEntry";

function Group({ heading, children }: { heading?: ReactNode; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-0.5">
      {heading}
      {children}
    </div>
  );
}

export interface VaultSidebarProps {
  nav: VaultNav;
  syncing: boolean;
  onNewFolder: () => void;
}

/** The wide window's column of scopes, filters, types, folders and collections. */
export function VaultSidebar({ nav, syncing, onNewFolder }: VaultSidebarProps) {
  const navigate = useNavigate();
  const { vault, scope, filter, counts, maps, setFilter } = nav;
  const orgs = vault.organizations;
  const filterEntry = (target: VaultFilter, icon: ReactNode, label: ReactNode, count: number, alsoActive = false) => (
    <VaultNavEntry
      key={serializeVaultFilter(target)}
      look="sidebar"
      icon={icon}
      label={label}
      count={count}
      active={alsoActive || sameVaultFilter(filter, target)}
      onClick={() => setFilter(target)}
    />
  );
  const collectionOrgs =
    scope === "mine"
      ? []
      : orgs.filter((o) => (scope === "all" || o.id === scope) && vault.collections.some((c) => c.organizationId === o.id));

  return (
    <aside className="flex w-64 shrink-0 flex-col border-r border-line bg-surface/60">
      <div className="flex h-14 shrink-0 items-center gap-2 px-4">
        <h2 className="font-display text-lg font-bold">Vault</h2>
        {syncing && <Spinner className="size-4" />}
      </div>
      <nav className="scroll-area flex min-h-0 flex-1 flex-col gap-5 px-3 pb-6">
        {orgs.length > 0 && (
          <Group heading={<VaultNavHeading>Vaults</VaultNavHeading>}>
            <VaultScopeEntries nav={nav} look="sidebar" />
          </Group>
        )}
        <Group>
          {filterEntry({ kind: "all" }, <LayersIcon className={ICON_CLASS} />, "All items", counts.all, filter === null)}
          {filterEntry({ kind: "favorites" }, <StarIcon className={ICON_CLASS} />, "Favorites", counts.favorites)}
          {filterEntry({ kind: "totp" }, <ClockIcon className={ICON_CLASS} />, "Verification codes", counts.totp)}
        </Group>
        <Group heading={<VaultNavHeading>Types</VaultNavHeading>}>
          {ITEM_TYPE_ORDER.map((kind) => {
            const { label, icon: Icon } = ITEM_TYPE_INFO[kind];
            return filterEntry({ kind: "type", type: kind }, <Icon className={ICON_CLASS} />, label, counts.types.get(kind) ?? 0);
          })}
        </Group>
        {(scope === "all" || scope === "mine") && (
          <Group
            heading={
              <VaultNavHeading
                end={
                  <button
                    type="button"
                    title="New folder"
                    aria-label="New folder"
                    onClick={onNewFolder}
                    className="rounded p-0.5 text-muted hover:text-primary"
                  >
                    <FolderPlusIcon className="size-4" />
                  </button>
                }
              >
                Folders
              </VaultNavHeading>
            }
          >
            {vault.folders.map((folder) =>
              filterEntry(
                { kind: "folder", id: folder.id },
                <FolderIcon className={ICON_CLASS} />,
                folder.name,
                counts.folders.get(folder.id) ?? 0,
              ),
            )}
            {filterEntry({ kind: "folder", id: null }, <FolderOpenIcon className={ICON_CLASS} />, "No folder", counts.folders.get("") ?? 0)}
          </Group>
        )}
        {collectionOrgs.map((org) => (
          <Group
            key={org.id}
            heading={
              <VaultNavHeading>
                <BuildingIcon className="size-3 shrink-0" aria-hidden="true" />
                <span className="truncate">Collections · {maps.orgs.get(org.id) ?? org.name}</span>
              </VaultNavHeading>
            }
          >
            {vault.collections
              .filter((c) => c.organizationId === org.id)
              .map((c) =>
                filterEntry(
                  { kind: "collection", id: c.id },
                  <LayersIcon className={ICON_CLASS} />,
                  c.name,
                  counts.collections.get(c.id) ?? 0,
                ),
              )}
          </Group>
        ))}
        <Group>
          <VaultNavEntry
            look="sidebar"
            icon={<BuildingIcon className={ICON_CLASS} />}
            label={orgs.length > 0 ? "Manage organizations" : "Create organization"}
            onClick={() => navigate("/settings/organizations")}
          />
          {filterEntry({ kind: "trash" }, <TrashIcon className={ICON_CLASS} />, "Trash", counts.trash)}
        </Group>
      </nav>
    </aside>
  );
}
