import type { ReactNode, RefObject } from "react";
import { EmptyState, Section, WindowedRows } from "../ui_foundation";
import type { DecryptedCipher } from "../vault_crypto";
import { ClockIcon, FolderIcon, FolderOpenIcon, LayersIcon, ShieldIcon, TrashIcon } from "./icons";
import { ITEM_TYPE_INFO, ITEM_TYPE_ORDER } from "../vault_items";
import { VaultItemList } from "./VaultItemList";
import { ICON_CLASS, type VaultNav } from "./vaultNav";
import { VaultNavEntry, type VaultNavEntryData, vaultScopeEntries } from "./VaultNavEntry";

function HomeSection({ title, count, children }: { title: string; count?: number; children: ReactNode }) {
  return (
    <Section title={title} action={count !== undefined && <span className="font-mono text-xs text-muted">{count}</span>}>
      {children}
    </Section>
  );
}

interface HomeEntriesProps {
  area: RefObject<HTMLElement | null>;
  count: number;
  /** Made only for the entries that show. */
  entry(index: number): VaultNavEntryData;
}

function HomeEntries({ area, count, entry }: HomeEntriesProps) {
  return (
    <WindowedRows
      area={area}
      count={count}
      rowSelector="button"
      row={(index) => {
        const { key, ...shown } = entry(index);
        return <VaultNavEntry key={key} look="home" {...shown} />;
      }}
    />
  );
}

const entriesOf = (entries: VaultNavEntryData[]) => ({ count: entries.length, entry: (index: number) => entries[index] });

export interface VaultHomeProps {
  nav: VaultNav;
  favorites: DecryptedCipher[];
  syncing: boolean;
  showOwner: boolean;
  activeId: string | null;
  /** The scroll area the home sits in. */
  area: RefObject<HTMLElement | null>;
}

/** The sections that stand in for the sidebar on narrow and medium windows. */
export function VaultHome({ nav, favorites, syncing, showOwner, activeId, area }: VaultHomeProps) {
  const { vault, scope, counts, scopeCollections, maps, setFilter } = nav;
  const orgs = vault.organizations;
  const entry = (props: Omit<Parameters<typeof VaultNavEntry>[0], "look">) => <VaultNavEntry look="home" {...props} />;

  return (
    <div className="flex flex-col gap-5 px-4 pt-2 pb-24 md:pb-8">
      {vault.ciphers.length === 0 && !syncing && (
        <EmptyState
          icon={<ShieldIcon className="size-14" />}
          title="Save and protect your data"
          body="Your vault protects more than just your passwords. Store logins, IDs, cards and notes securely here."
        />
      )}
      {favorites.length > 0 && (
        <HomeSection title="Favorites" count={favorites.length}>
          <VaultItemList
            items={favorites}
            title="Favorites"
            area={area}
            activeId={activeId}
            showOwner={showOwner}
            totpView={false}
            trash={false}
          />
        </HomeSection>
      )}
      {counts.totp > 0 && (
        <HomeSection title="Verification codes">
          {entry({
            icon: <ClockIcon className={ICON_CLASS} />,
            label: "Verification codes",
            count: counts.totp,
            onClick: () => setFilter({ kind: "totp" }),
          })}
        </HomeSection>
      )}
      <HomeSection title="Types">
        {ITEM_TYPE_ORDER.map((kind) => {
          const { label, icon: Icon } = ITEM_TYPE_INFO[kind];
          return (
            <VaultNavEntry
              key={kind}
              look="home"
              icon={<Icon className={ICON_CLASS} />}
              label={label}
              count={counts.types.get(kind) ?? 0}
              onClick={() => setFilter({ kind: "type", type: kind })}
            />
          );
        })}
      </HomeSection>
      {/* A server may send a hundred thousand folders, or thousands of organisations: each list is windowed. */}
      {scope === "all" && orgs.length > 0 && (
        <HomeSection title="Vaults">
          <HomeEntries area={area} {...entriesOf(vaultScopeEntries(nav, "home"))} />
        </HomeSection>
      )}
      {(scope === "all" || scope === "mine") && (
        <HomeSection title="Folders" count={vault.folders.length + 1}>
          <HomeEntries
            area={area}
            count={vault.folders.length + 1}
            entry={(index) => {
              const folder = vault.folders[index];
              if (!folder) {
                const onClick = () => setFilter({ kind: "folder", id: null });
                return {
                  key: "",
                  icon: <FolderOpenIcon className={ICON_CLASS} />,
                  label: "No folder",
                  count: counts.folders.get("") ?? 0,
                  onClick,
                };
              }
              return {
                key: folder.id,
                icon: <FolderIcon className={ICON_CLASS} />,
                label: folder.name,
                count: counts.folders.get(folder.id) ?? 0,
                onClick: () => setFilter({ kind: "folder", id: folder.id }),
              };
            }}
          />
        </HomeSection>
      )}
      {scope !== "mine" && scopeCollections.length > 0 && (
        <HomeSection title="Collections" count={scopeCollections.length}>
          <HomeEntries
            area={area}
            {...entriesOf(
              scopeCollections.map((collection) => ({
                key: collection.id,
                icon: <LayersIcon className={ICON_CLASS} />,
                label: collection.name,
                detail: scope === "all" && orgs.length > 1 ? maps.orgs.get(collection.organizationId) : undefined,
                count: counts.collections.get(collection.id) ?? 0,
                onClick: () => setFilter({ kind: "collection", id: collection.id }),
              })),
            )}
          />
        </HomeSection>
      )}
      <HomeSection title="Trash">
        {entry({
          icon: <TrashIcon className={ICON_CLASS} />,
          label: "Trash",
          count: counts.trash,
          onClick: () => setFilter({ kind: "trash" }),
        })}
      </HomeSection>
    </div>
  );
}
