import { useEffect, useRef, useState, type FormEvent } from "react";
import { Button, confirmDialog, errorMessage, Modal, TextInput, useAppState, useBusy } from "../../ui_foundation";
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
  const toast = useAppState((state) => state.toast);
  const keyHeld = useAppState((state) => state.ring?.orgKeys.has(organizationId) ?? false);
  const saveCollection = useAppState((state) => state.saveCollection);
  const deleteCollection = useAppState((state) => state.deleteCollection);
  const [name, setName] = useState("");
  const [busy, runBusy] = useBusy();
  const nameField = useRef<HTMLInputElement>(null);

  // By id and name: a reload of the page's list makes new objects of the same collections.
  const shownId = collection?.id ?? null;
  const shownName = collection?.name ?? "";
  useEffect(() => {
    if (!open) return;
    setName(shownName);
    nameField.current?.focus();
  }, [open, shownId, shownName]);

  const save = (event?: FormEvent) => {
    event?.preventDefault();
    // Without the organisation's key no name can be written that members could read.
    if (name.trim() === "" || !keyHeld) return;
    void runBusy(async () => {
      try {
        await saveCollection(organizationId, collection?.id ?? null, name.trim());
      } catch (error) {
        toast(errorMessage(error, "Could not save collection"), "error");
        return;
      }
      toast("Collection saved");
      onDone();
      onClose();
    });
  };

  const remove = async () => {
    if (!collection) return;
    const yes = await confirmDialog({
      title: "Delete collection",
      body: `Delete "${collection.name}"? Items only in this collection will be removed from it.`,
      confirmLabel: "Delete",
      danger: true,
    });
    if (!yes) return;
    try {
      await deleteCollection(organizationId, collection.id);
    } catch (error) {
      toast(errorMessage(error, "Could not delete collection"), "error");
      return;
    }
    toast("Collection deleted");
    onDone();
    onClose();
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      title={collection ? "Edit collection" : "New collection"}
      footer={
        <>
          {collection && (
            <Button variant="danger" type="button" className="mr-auto" onClick={() => void remove()}>
              Delete
            </Button>
          )}
          <Button variant="secondary" type="button" onClick={onClose}>
            Cancel
          </Button>
          <Button type="button" loading={busy} onClick={() => save()}>
            Save
          </Button>
        </>
      }
    >
      <form onSubmit={save}>
        <TextInput ref={nameField} label="Name" value={name} onChange={(e) => setName(e.target.value)} />
      </form>
    </Modal>
  );
}
