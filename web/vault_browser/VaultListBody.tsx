import type { RefObject } from "react";
import { EmptyState } from "../ui_foundation";
import type { DecryptedCipher, OrganizationSummary } from "../vault_crypto";
import { SearchIcon, ShieldIcon, TrashIcon } from "./icons";
import { UnopenedOrganization } from "./UnopenedOrganizations";
import { VaultHome } from "./VaultHome";
import { VaultItemList } from "./VaultItemList";
import { VaultNotLoaded, type VaultSyncStateProps } from "./VaultNotLoaded";
import type { VaultNav } from "./vaultNav";

export interface VaultListBodyProps {
  /** A copy of the vault has been read: until then no list, count or empty state is true. */
  loaded: boolean;
  syncState: VaultSyncStateProps;
  /** The chosen organisation, when its key did not open. */
  unopenedScope: OrganizationSummary | undefined;
  /** The home's sections instead of the rows (narrow and medium windows, no filter or search). */
  home: { nav: VaultNav; favorites: DecryptedCipher[] } | null;
  items: DecryptedCipher[];
  searched: boolean;
  trash: boolean;
  title: string;
  area: RefObject<HTMLDivElement | null>;
  activeId: string | null;
  showOwner: boolean;
  totpView: boolean;
  syncing: boolean;
}

/** What the list's scroll area holds: the rows, the home's sections, or what stands in their place. */
export function VaultListBody(props: VaultListBodyProps) {
  const { items, title, area, activeId, showOwner, totpView, trash } = props;
  if (!props.loaded) return <VaultNotLoaded {...props.syncState} />;
  if (props.unopenedScope) return <UnopenedOrganization organization={props.unopenedScope} />;
  if (props.home) {
    const { nav, favorites } = props.home;
    return <VaultHome nav={nav} favorites={favorites} syncing={props.syncing} showOwner={showOwner} activeId={activeId} area={area} />;
  }
  if (items.length === 0) {
    if (props.searched)
      return <EmptyState icon={<SearchIcon className="size-10" />} title="No matching items" body="Try a different search term." />;
    if (trash)
      return (
        <EmptyState
          icon={<TrashIcon className="size-10" />}
          title="No items in trash"
          body="Items you delete will appear here and be permanently deleted after 30 days."
        />
      );
    return <EmptyState icon={<ShieldIcon className="size-10" />} title="There are no items to list" />;
  }
  return (
    <VaultItemList items={items} title={title} area={area} activeId={activeId} showOwner={showOwner} totpView={totpView} trash={trash} />
  );
}
