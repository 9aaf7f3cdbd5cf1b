import { type FormEvent, useEffect, useRef, useState } from "react";
import { Button, confirmDialog, Modal, TextInput, useAppState } from "../ui_foundation";
import { errorText } from "./errorText";

export interface FolderDialogProps {
  open: boolean;
  onClose: () => void;
  /** Nothing for a new folder. */
  folder?: { id: string; name: string } | null;
}

export function FolderDialog({ open, onClose, folder }: FolderDialogProps) {
  const deleteFolder = useAppState((state) => state.deleteFolder);
  const saveFolder = useAppState((state) => state.saveFolder);
  const toast = useAppState((state) => state.toast);
  const [name, setName] = useState("");
  const [saving, setSaving] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const editing = !!folder;

  // Every opening starts from the saved name, whatever was typed before a cancel.
  useEffect(() => {
    if (!open) return;
    setName(folder?.name ?? "");
    const timer = setTimeout(() => field.current?.focus(), 0);
    return () => clearTimeout(timer);
  }, [open, folder?.id, folder?.name]);

  const save = async (event?: FormEvent) => {
    event?.preventDefault();
    const trimmed = name.trim();
    if (!trimmed || saving) return;
    setSaving(true);
    try {
      await saveFolder(folder?.id ?? null, trimmed);
      toast(editing ? "Folder saved" : "Folder added");
      onClose();
    } catch (error) {
      toast(errorText(error), "error");
    } finally {
      setSaving(false);
    }
  };

  const remove = async () => {
    if (!folder) return;
    const confirmed = await confirmDialog({
      title: "Delete folder",
      body: 'Are you sure you want to delete this folder? Items in it will be moved to "No folder".',
      confirmLabel: "Delete",
      danger: true,
    });
    if (!confirmed) return;
    try {
      await deleteFolder(folder.id);
      toast("Folder deleted");
      onClose();
    } catch (error) {
      toast(errorText(error), "error");
    }
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      title={editing ? "Edit folder" : "New folder"}
      footer={
        <>
          {editing && (
            <Button type="button" variant="danger" className="mr-auto" onClick={() => void remove()}>
              Delete
            </Button>
          )}
          <Button type="button" variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button type="button" loading={saving} onClick={() => void save()}>
            Save
          </Button>
        </>
      }
    >
      <form onSubmit={(event) => void save(event)}>
        <TextInput ref={field} label="Name" value={name} onChange={(event) => setName(event.target.value)} />
      </form>
    </Modal>
  );
}
