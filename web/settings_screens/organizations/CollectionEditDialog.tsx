import { useEffect, useRef, useState, type FormEvent } from "react";
import { appStore } from "../../app_state";
import { apiCreateCollection, apiDeleteCollection, apiUpdateCollection } from "../../server_api";
import { encryptText } from "../../vault_crypto";
import { Button } from "../../ui_foundation/Button";
import { confirmDialog } from "../../ui_foundation/confirmDialog";
import { errorMessage } from "../../ui_foundation/errorMessage";
import { Modal } from "../../ui_foundation/Modal";
import { TextInput } from "../../ui_foundation/TextInput";
import { useBusy } from "../../ui_foundation/useBusy";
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
    const orgKey = appStore.getState().ring?.orgKeys.get(organizationId);
    // Without the organisation's key no name can be written that members could read.
    if (name.trim() === "" || !orgKey) return;
    void runBusy(async () => {
      const { toast } = appStore.getState();
      try {
        const encrypted = await encryptText(name.trim(), orgKey);
        if (collection) await apiUpdateCollection(organizationId, collection.id, encrypted);
        else await apiCreateCollection(organizationId, encrypted);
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
    const { toast } = appStore.getState();
    try {
      await apiDeleteCollection(organizationId, collection.id);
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
