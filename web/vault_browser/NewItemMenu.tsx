import { useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { ActionMenu, ChevronDownIcon } from "../ui_foundation";
import { FolderDialog, ITEM_TYPE_INFO, ITEM_TYPE_ORDER, newItemPath } from "../vault_items";
import { FolderPlusIcon, PlusIcon } from "./icons";
import type { VaultFilter } from "./vaultFilter";
import type { VaultScope } from "./vaultScope";
import { newItemKeys } from "./newItemKeys";

export interface NewItemMenuProps {
  filter: VaultFilter | null;
  scope: VaultScope;
  /** The floating button of narrow windows. */
  compact?: boolean;
}

export function NewItemMenu({ filter, scope, compact }: NewItemMenuProps) {
  const navigate = useNavigate();
  const { search } = useLocation();
  const [folderOpen, setFolderOpen] = useState(false);

  const items = [
    ...ITEM_TYPE_ORDER.map((kind) => {
      const { label, icon: Icon } = ITEM_TYPE_INFO[kind];
      return { label, icon: <Icon className="size-4" />, onClick: () => navigate(newItemPath(search, newItemKeys(kind, filter, scope))) };
    }),
    { label: "Folder", icon: <FolderPlusIcon className="size-4" />, onClick: () => setFolderOpen(true) },
  ];

  return (
    <>
      {compact ? (
        <div className="fixed right-5 z-20 md:hidden" style={{ bottom: "calc(5.5rem + env(safe-area-inset-bottom))" }}>
          <ActionMenu
            label="New"
            items={items}
            trigger={<PlusIcon className="size-7" />}
            triggerClassName="!size-14 !rounded-2xl !bg-btn !text-btn-fg shadow-lg"
          />
        </div>
      ) : (
        <ActionMenu
          label="New item"
          items={items}
          trigger={
            <>
              <PlusIcon className="size-4" />
              <span>New</span>
              <ChevronDownIcon className="size-4" />
            </>
          }
          triggerClassName="!h-9 !w-auto gap-1 !rounded-full !bg-btn px-3.5 text-sm font-semibold !text-btn-fg hover:!bg-btn-hover"
        />
      )}
      <FolderDialog open={folderOpen} onClose={() => setFolderOpen(false)} />
    </>
  );
}
