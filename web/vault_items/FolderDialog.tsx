import { NameDialog, useAppState } from "../ui_foundation";

export interface FolderDialogProps {
  open: boolean;
  onClose: () => void;
  /** Nothing for a new folder. */
  folder?: { id: string; name: string } | null;
}

export function FolderDialog({ open, onClose, folder }: FolderDialogProps) {
  const deleteFolder = useAppState((state) => state.deleteFolder);
  const saveFolder = useAppState((state) => state.saveFolder);
  return (
    <NameDialog
      open={open}
      onClose={onClose}
      title={folder ? "Edit folder" : "New folder"}
      name={folder?.name ?? ""}
      save={{ run: (name) => saveFolder(folder?.id ?? null, name), done: folder ? "Folder saved" : "Folder added" }}
      remove={
        folder && {
          title: "Delete folder",
          body: 'Are you sure you want to delete this folder? Items in it will be moved to "No folder".',
          run: () => deleteFolder(folder.id),
          done: "Folder deleted",
        }
      }
    />
  );
}
