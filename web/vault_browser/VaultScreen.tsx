import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { Outlet, useLocation, useNavigate, useSearchParams } from "react-router";
import { appStore } from "../app_state";
import {
  AccountMenu,
  ChevronLeftIcon,
  EmptyState,
  firstTabStopIn,
  focusByKey,
  IconButton,
  joinClasses,
  PencilIcon,
  SyncIcon,
  useAppState,
} from "../ui_foundation";
import { filteredListPath, FolderDialog, ItemActionsProvider, itemTypeInfo, withSearch } from "../vault_items";
import { ShieldIcon } from "./icons";
import { listVaultItems, type VaultListing } from "./listVaultItems";
import { NewItemMenu } from "./NewItemMenu";
import { UnopenedOrganizationsNotice } from "./UnopenedOrganizations";
import { MEDIUM_WIDTH, useMinWidth, WIDE_WIDTH } from "./useMinWidth";
import { useVaultLookups } from "./useVaultLookups";
import { useVaultScope } from "./useVaultScope";
import { countVault } from "./vaultCounts";
import { parseVaultFilter, serializeVaultFilter, type VaultFilter, vaultFilterTitle } from "./vaultFilter";
import { VaultListBody } from "./VaultListBody";
import { VaultSyncNotice } from "./VaultNotLoaded";
import type { VaultNav } from "./vaultNav";
import { inVaultScope, vaultScopeLabel } from "./vaultScope";
import { buildVaultSearchIndexSoon, vaultSearchIndex } from "./vaultSearch";
import { VaultSearchField } from "./VaultSearchField";
import { VaultSidebar } from "./VaultSidebar";
import { VaultSwitcher } from "./VaultSwitcher";

const typeTitle = (kind: number) => itemTypeInfo(kind)?.plural ?? "Items";

/** The id of the item shown or edited in the detail pane, from "/vault/:id[/edit]". */
function openItemId(pathname: string): string | null {
  const [, id] = pathname.split("/").filter(Boolean);
  if (!id || id === "new") return null;
  try {
    return decodeURIComponent(id);
  } catch {
    return id;
  }
}

export function VaultScreen() {
  return (
    <ItemActionsProvider>
      <VaultPanes />
    </ItemActionsProvider>
  );
}

function VaultPanes() {
  const vault = useAppState((s) => s.vault);
  const vaultLoaded = useAppState((s) => s.vaultLoaded);
  const syncing = useAppState((s) => s.syncing);
  const syncFailure = useAppState((s) => s.syncFailure);
  const sync = useAppState((s) => s.sync);
  const showSyncFailureHere = useAppState((s) => s.showSyncFailureHere);
  const navigate = useNavigate();
  const location = useLocation();
  const [params] = useSearchParams();
  const [scope, setScope] = useVaultScope();
  const maps = useVaultLookups();
  const wide = useMinWidth(WIDE_WIDTH);
  const notNarrow = useMinWidth(MEDIUM_WIDTH);

  const filterText = params.get("f");
  const filter = useMemo(() => parseVaultFilter(filterText), [filterText]);
  const search = params.get("q") ?? "";
  const childOpen = location.pathname.split("/").filter(Boolean).length > 1;
  const activeId = openItemId(location.pathname);
  const isHome = !filter && !search;

  const [newFolderOpen, setNewFolderOpen] = useState(false);
  const [editingFolder, setEditingFolder] = useState<{ id: string; name: string } | null>(null);

  const scoped = useMemo(() => vault.ciphers.filter((c) => inVaultScope(c, scope)), [vault.ciphers, scope]);
  // Ready before the first key, without one long frame when the field takes the focus.
  useEffect(() => buildVaultSearchIndexSoon(scoped), [scoped]);
  // Each listing starts from the one before, so typing narrows instead of rescanning. A search
  // typed while the vault loaded lists the rows as they come: their texts were made by the
  // workers, so the index a search needs is built at once.
  const lastListing = useRef<VaultListing | null>(null);
  const shown = useMemo(
    () => (lastListing.current = listVaultItems(scoped, filter, search, lastListing.current)),
    [scoped, filter, search],
  );
  const listed = shown.items;
  const counts = useMemo(() => countVault(vault.ciphers, scope), [vault.ciphers, scope]);
  const favorites = useMemo(() => scoped.filter((c) => !c.deletedDate && c.favorite), [scoped]);
  const scopeCollections = useMemo(
    () => (scope === "all" ? vault.collections : vault.collections.filter((c) => c.organizationId === scope)),
    [vault.collections, scope],
  );
  const showOwner = scope === "all" && vault.organizations.length > 0;
  const unopened = useMemo(() => vault.organizations.filter((org) => !org.keyOpened), [vault.organizations]);
  const unopenedScope = unopened.find((org) => org.id === scope);

  const setFilter = useCallback(
    (next: VaultFilter | null) => navigate(filteredListPath(scope, next ? serializeVaultFilter(next) : null)),
    [navigate, scope],
  );
  const setSearch = (text: string) =>
    navigate({ pathname: location.pathname, search: withSearch(location.search, text) }, { replace: true });

  const nav: VaultNav = { vault, scope, filter, counts, scopeCollections, maps, setFilter, setScope };
  const filterTitle = vaultFilterTitle(filter, maps, typeTitle);
  const title = isHome && scope !== "all" ? vaultScopeLabel(scope, maps.orgs) : search ? "Search" : filterTitle;
  const placeholder = filter ? `Search ${filterTitle.toLowerCase()}` : "Search vault";
  const trash = filter?.kind === "trash";

  // On narrow windows the list hides while an item is open; it comes back where it was.
  const listArea = useRef<HTMLDivElement>(null);
  const savedScroll = useRef(0);
  const listHidden = !notNarrow && childOpen;
  // The list's place says why a sync failed: no toast repeats it while the list shows.
  useEffect(() => (listHidden ? undefined : showSyncFailureHere()), [listHidden, showSyncFailureHere]);
  useLayoutEffect(() => {
    const area = listArea.current;
    if (area && !listHidden) area.scrollTop = savedScroll.current;
  }, [listHidden]);

  const closeEditFolder = () => {
    const folder = editingFolder;
    setEditingFolder(null);
    // Deleted from its own dialog: its list is gone, so back to the home.
    if (folder && !appStore.getState().vault.folders.some((f) => f.id === folder.id)) setFilter(null);
  };

  const totpView = filter?.kind === "totp";
  // The outcome shows in the screen itself: the list, or the reason beside the retry.
  const syncState = { failure: syncFailure, syncing, onRetry: () => void sync({ silent: true }).catch(() => undefined) };

  const listBody = (
    <VaultListBody
      loaded={vaultLoaded}
      syncState={syncState}
      unopenedScope={unopenedScope}
      home={isHome && !wide ? { nav, favorites } : null}
      items={listed}
      searched={!!search}
      trash={trash}
      title={title}
      area={listArea}
      activeId={activeId}
      showOwner={showOwner}
      totpView={totpView}
      syncing={syncing}
    />
  );

  return (
    <div className="flex h-full min-h-0 w-full">
      {wide && vaultLoaded && <VaultSidebar nav={nav} syncing={syncing} onNewFolder={() => setNewFolderOpen(true)} />}
      <div
        className={joinClasses(
          "flex min-h-0 flex-col md:w-[360px] md:shrink-0 md:border-r md:border-line lg:w-[400px]",
          listHidden ? "hidden" : "w-full",
        )}
      >
        <div className="flex h-14 shrink-0 items-center gap-1 px-2 md:px-4">
          {filter && !wide && (
            <IconButton label="Back" onClick={() => setFilter(null)}>
              <ChevronLeftIcon className="size-6" />
            </IconButton>
          )}
          <h1 className={joinClasses("min-w-0 flex-1 truncate font-display text-xl font-bold", !(filter && !wide) && "pl-2")}>{title}</h1>
          {/* The store reports the outcome itself, failures included. The arrows stand still while
              it syncs, as every mark of work under way does (see `Spinner`). */}
          <IconButton label="Sync" onClick={() => !syncing && void sync().catch(() => undefined)}>
            <SyncIcon data-busy={syncing ? "" : undefined} className="size-5" />
          </IconButton>
          {filter?.kind === "folder" && filter.id && (
            <IconButton label="Edit folder" onClick={() => setEditingFolder({ id: filter.id!, name: maps.folders.get(filter.id!) ?? "" })}>
              <PencilIcon className="size-5" />
            </IconButton>
          )}
          {notNarrow && <NewItemMenu filter={filter} scope={scope} />}
          {!notNarrow && <AccountMenu />}
        </div>
        {/* There while the vault loads: what is typed meanwhile filters the rows once they come. */}
        <div className="flex shrink-0 flex-col gap-2 px-3 pb-2 md:px-4">
          {/* The search index is finished before the first key, not on it. */}
          <VaultSearchField
            search={search}
            placeholder={placeholder}
            onSearch={setSearch}
            onFocus={() => vaultSearchIndex(scoped)}
            onDown={() => {
              const stop = listArea.current && firstTabStopIn(listArea.current);
              if (stop) focusByKey(stop);
            }}
          />
          {/* Its counts wait for the vault, as the sidebar's do. */}
          {!wide && vaultLoaded && (
            <div className="flex">
              <VaultSwitcher nav={nav} />
            </div>
          )}
        </div>
        {vaultLoaded && <VaultSyncNotice {...syncState} />}
        {vaultLoaded && scope === "all" && <UnopenedOrganizationsNotice organizations={unopened} />}
        {/* It says which search its rows show, for whoever waits for the list to follow the field. */}
        <div
          ref={listArea}
          className="scroll-area min-h-0 flex-1"
          data-search={vaultLoaded ? shown.search : undefined}
          onScroll={(e) => (savedScroll.current = e.currentTarget.scrollTop)}
        >
          {listBody}
        </div>
        {!notNarrow && !trash && <NewItemMenu filter={filter} scope={scope} compact />}
      </div>
      <div className={joinClasses("min-h-0 min-w-0 flex-1 flex-col", !notNarrow && !childOpen ? "hidden" : "flex")}>
        {childOpen ? (
          <Outlet />
        ) : (
          vaultLoaded && (
            <div className="flex flex-1 items-center justify-center">
              <EmptyState
                icon={<ShieldIcon className="size-12" />}
                title="No item selected"
                body="Select an item from the list to view it, or create a new one."
              />
            </div>
          )
        )}
      </div>
      <FolderDialog open={newFolderOpen} onClose={() => setNewFolderOpen(false)} />
      <FolderDialog open={editingFolder !== null} onClose={closeEditFolder} folder={editingFolder} />
    </div>
  );
}
