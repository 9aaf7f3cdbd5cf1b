import { type ReactNode, useId, useMemo, useRef } from "react";
import { useNavigate } from "react-router";
import { Spinner, useRovingGrid, WindowedRows } from "../ui_foundation";
import { BuildingIcon, ClockIcon, FolderIcon, FolderOpenIcon, FolderPlusIcon, LayersIcon, StarIcon, TrashIcon } from "./icons";
import { ITEM_TYPE_INFO, ITEM_TYPE_ORDER } from "../vault_items";
import type { DecryptedCollection } from "../vault_crypto";
import { sameVaultFilter, serializeVaultFilter, type VaultFilter } from "./vaultFilter";
import { ICON_CLASS, type VaultNav } from "./vaultNav";
import { VaultNavEntry, type VaultNavEntryData, VaultNavHeading, vaultScopeEntries } from "./VaultNavEntry";

interface SidebarGroup {
  key: string;
  heading?: ReactNode;
  /** The small button at the heading's right end: one more stop of the sidebar, where it is drawn. */
  headingButton?: { key: string; label: string; icon: ReactNode; onClick: () => void };
  /** Its entries' keys, in order, and each entry, drawn only when it shows. */
  keys: readonly string[];
  entry(index: number): VaultNavEntryData;
}

const listed = (entries: VaultNavEntryData[]) => ({ keys: entries.map((entry) => entry.key), entry: (index: number) => entries[index] });

const filterKey = (filter: VaultFilter) => `f:${serializeVaultFilter(filter)}`;
const NEW_FOLDER_KEY = "new-folder";
const NO_FOLDER: VaultFilter = { kind: "folder", id: null };

export interface VaultSidebarProps {
  nav: VaultNav;
  syncing: boolean;
  onNewFolder: () => void;
}

/** The wide window's column of scopes, filters, types, folders and collections: one Tab stop, walked by the arrow keys. */
export function VaultSidebar({ nav, syncing, onNewFolder }: VaultSidebarProps) {
  const navigate = useNavigate();
  const titleId = useId();
  const { vault, scope, filter, counts, maps, setFilter } = nav;
  const orgs = vault.organizations;
  const filterEntry = (target: VaultFilter, icon: ReactNode, label: ReactNode, count: number, alsoActive = false): VaultNavEntryData => ({
    key: filterKey(target),
    icon,
    label,
    count,
    active: alsoActive || sameVaultFilter(filter, target),
    onClick: () => setFilter(target),
  });
  // Made once for each list of folders: a server may send a hundred thousand.
  const folderKeys = useMemo(
    () => [...vault.folders.map((folder) => filterKey({ kind: "folder", id: folder.id })), filterKey(NO_FOLDER)],
    [vault.folders],
  );
  // Each organisation's collections, found in one pass: thousands of organisations, each looking through every collection, would not be.
  const collectionsOf = useMemo(() => {
    const byOrg = new Map<string, DecryptedCollection[]>();
    for (const c of vault.collections) {
      const list = byOrg.get(c.organizationId);
      if (list) list.push(c);
      else byOrg.set(c.organizationId, [c]);
    }
    return byOrg;
  }, [vault.collections]);
  const collectionOrgs = scope === "mine" ? [] : orgs.filter((o) => (scope === "all" || o.id === scope) && collectionsOf.has(o.id));

  const groups: SidebarGroup[] = [];
  if (orgs.length > 0) groups.push({ key: "vaults", heading: "Vaults", ...listed(vaultScopeEntries(nav, "sidebar")) });
  groups.push({
    key: "filters",
    ...listed([
      filterEntry({ kind: "all" }, <LayersIcon className={ICON_CLASS} />, "All items", counts.all, filter === null),
      filterEntry({ kind: "favorites" }, <StarIcon className={ICON_CLASS} />, "Favorites", counts.favorites),
      filterEntry({ kind: "totp" }, <ClockIcon className={ICON_CLASS} />, "Verification codes", counts.totp),
    ]),
  });
  groups.push({
    key: "types",
    heading: "Types",
    ...listed(
      ITEM_TYPE_ORDER.map((kind) => {
        const { label, icon: Icon } = ITEM_TYPE_INFO[kind];
        return filterEntry({ kind: "type", type: kind }, <Icon className={ICON_CLASS} />, label, counts.types.get(kind) ?? 0);
      }),
    ),
  });
  if (scope === "all" || scope === "mine") {
    groups.push({
      key: "folders",
      heading: "Folders",
      headingButton: { key: NEW_FOLDER_KEY, label: "New folder", icon: <FolderPlusIcon className="size-4" />, onClick: onNewFolder },
      keys: folderKeys,
      entry: (index) => {
        const folder = vault.folders[index];
        if (!folder) return filterEntry(NO_FOLDER, <FolderOpenIcon className={ICON_CLASS} />, "No folder", counts.folders.get("") ?? 0);
        return filterEntry(
          { kind: "folder", id: folder.id },
          <FolderIcon className={ICON_CLASS} />,
          folder.name,
          counts.folders.get(folder.id) ?? 0,
        );
      },
    });
  }
  for (const org of collectionOrgs) {
    groups.push({
      key: `collections:${org.id}`,
      heading: (
        <>
          <BuildingIcon className="size-3 shrink-0" aria-hidden="true" />
          <span className="truncate">Collections · {maps.orgs.get(org.id) ?? org.name}</span>
        </>
      ),
      ...listed(
        collectionsOf
          .get(org.id)!
          .map((c) =>
            filterEntry({ kind: "collection", id: c.id }, <LayersIcon className={ICON_CLASS} />, c.name, counts.collections.get(c.id) ?? 0),
          ),
      ),
    });
  }
  groups.push({
    key: "end",
    ...listed([
      {
        key: "organizations",
        icon: <BuildingIcon className={ICON_CLASS} />,
        label: orgs.length > 0 ? "Manage organizations" : "Create organization",
        onClick: () => navigate("/settings/organizations"),
      },
      filterEntry({ kind: "trash" }, <TrashIcon className={ICON_CLASS} />, "Trash", counts.trash),
    ]),
  });

  const keys = groups.flatMap((group) => [...(group.headingButton ? [group.headingButton.key] : []), ...group.keys]);
  const grid = useRovingGrid(keys, filterKey(filter ?? { kind: "all" }));
  const scroller = useRef<HTMLElement>(null);

  return (
    <aside className="flex w-64 shrink-0 flex-col border-r border-line bg-surface/60">
      <div className="flex h-14 shrink-0 items-center gap-2 px-4">
        <h2 id={titleId} className="font-display text-lg font-bold">
          Vault
        </h2>
        {syncing && <Spinner className="size-4" />}
      </div>
      <nav ref={scroller} className="scroll-area flex min-h-0 flex-1 flex-col px-3 pb-6">
        <div
          ref={grid.ref}
          role="grid"
          aria-labelledby={titleId}
          onKeyDown={grid.onKeyDown}
          onFocus={grid.onFocus}
          className="flex flex-col gap-5"
        >
          {groups.map(({ key, heading, headingButton, keys: entryKeys, entry }) => (
            <div key={key} role="rowgroup" className="flex flex-col gap-0.5">
              {heading && (
                <VaultNavHeading
                  end={
                    headingButton && (
                      <button
                        type="button"
                        title={headingButton.label}
                        aria-label={headingButton.label}
                        data-stop-key={headingButton.key}
                        tabIndex={grid.current === headingButton.key ? 0 : -1}
                        onClick={headingButton.onClick}
                        className="rounded p-0.5 text-muted hover:text-primary focus-visible:outline-2 focus-visible:outline-primary"
                      >
                        {headingButton.icon}
                      </button>
                    )
                  }
                >
                  {heading}
                </VaultNavHeading>
              )}
              {/* A server may send a hundred thousand folders, or thousands of organisations. */}
              <WindowedRows
                area={scroller}
                count={entryKeys.length}
                rowSelector='[role="row"]'
                keep={grid.current === null ? -1 : entryKeys.indexOf(grid.current)}
                className="gap-0.5"
                row={(index) => {
                  const { key: entryKey, ...shown } = entry(index);
                  return (
                    <div key={entryKey} role="row">
                      <div role="gridcell">
                        <VaultNavEntry look="sidebar" stopKey={entryKey} tabStop={grid.current === entryKey} {...shown} />
                      </div>
                    </div>
                  );
                }}
              />
            </div>
          ))}
        </div>
      </nav>
    </aside>
  );
}
