import { useEffect, useState } from "react";
import { confirmDialog } from "./confirmDialog";
import { DialogFooter } from "./DialogFooter";
import { errorMessage } from "./errorMessage";
import { Modal } from "./Modal";
import { TextInput } from "./TextInput";
import { useAppState } from "./useAppState";
import { useBusy } from "./useBusy";

/** A write the dialog runs, and its toasts: `done` on success, else the failure's text (or `failed` when it has none). */
interface NameWrite {
  done: string;
  failed?: string;
}

export interface NameDialogProps {
  open: boolean;
  onClose: () => void;
  title: string;
  /** The saved name ("" for a new one): every opening starts from it, whatever was typed before a cancel. */
  name: string;
  /** Writes the trimmed name; it throws when the write failed, and the dialog then stays with what was typed. */
  save: NameWrite & { run: (name: string) => Promise<unknown> };
  /** False while no name can be written (a key is missing): Save then does nothing. */
  canSave?: boolean;
  /** For a thing that exists: a Delete in the danger style, asked first with `title` and `body`. */
  remove?: (NameWrite & { run: () => Promise<unknown>; title: string; body: string }) | null;
}

/** The dialog that names a thing (a folder, a collection): the "Name" field, Save and Cancel, and a Delete where it exists. */
export function NameDialog({ open, onClose, title, name: saved, save, canSave = true, remove }: NameDialogProps) {
  const toast = useAppState((state) => state.toast);
  const [name, setName] = useState("");
  const [busy, runBusy] = useBusy();

  useEffect(() => {
    if (open) setName(saved);
  }, [open, saved]);

  const write = async (run: () => Promise<unknown>, { done, failed }: NameWrite) => {
    try {
      await run();
    } catch (error) {
      toast(errorMessage(error, failed), "error");
      return;
    }
    toast(done);
    onClose();
  };

  const submit = () => {
    const trimmed = name.trim();
    if (trimmed === "" || !canSave) return;
    void runBusy(() => write(() => save.run(trimmed), save));
  };

  const confirmRemove = async () => {
    if (!remove) return;
    const confirmed = await confirmDialog({ title: remove.title, body: remove.body, confirmLabel: "Delete", danger: true });
    if (confirmed) await write(remove.run, remove);
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      title={title}
      onSubmit={submit}
      footer={
        <DialogFooter
          onCancel={onClose}
          submitLabel="Save"
          busy={busy}
          danger={remove ? { label: "Delete", onClick: () => void confirmRemove() } : undefined}
        />
      }
    >
      <TextInput label="Name" value={name} onChange={(event) => setName(event.target.value)} />
    </Modal>
  );
}
