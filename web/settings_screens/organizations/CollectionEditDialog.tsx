import { NameDialog, useAppState } from "../../ui_foundation";
import type { PageCollection } from "./useOrganizationPage";

export interface CollectionEditDialogProps {
  organizationId: string;
  /** The collection to rename, or null for a new one. */
  collection: PageCollection | null;
  open: boolean;
  onClose: () => void;
  onDone: () => void;
}

export function CollectionEditDialog({ organizationId, collection, open, onClose, onDone }: CollectionEditDialogProps) {
  const keyHeld = useAppState((state) => state.unlockedKeys?.orgKeys.has(organizationId) ?? false);
  const saveCollection = useAppState((state) => state.saveCollection);
  const deleteCollection = useAppState((state) => state.deleteCollection);
  return (
    <NameDialog
      open={open}
      onClose={onClose}
      title={collection ? "Edit collection" : "New collection"}
      name={collection?.name ?? ""}
      // Without the organisation's key no name can be written that members could read.
      canSave={keyHeld}
      save={{
        run: async (name) => {
          await saveCollection(organizationId, collection?.id ?? null, name);
          onDone();
        },
        done: "Collection saved",
        failed: "Could not save collection",
      }}
      remove={
        collection && {
          title: "Delete collection",
          body: `Delete "${collection.name}"? Items only in this collection will be removed from it.`,
          run: async () => {
            await deleteCollection(organizationId, collection.id);
            onDone();
          },
          done: "Collection deleted",
          failed: "Could not delete collection",
        }
      }
    />
  );
}
