import { useState } from "react";
import { Button, errorMessage, Modal, TextInput, useAppState, useBusy } from "../ui_foundation";

export interface MyAccountDialogProps {
  open: boolean;
  onClose: () => void;
}

// Mounted only while open, so the name starts from the account's each time.
export function MyAccountDialog({ open, onClose }: MyAccountDialogProps) {
  const email = useAppState((state) => state.account?.email ?? "");
  const initialName = useAppState((state) => state.account?.name ?? "");
  const updateProfile = useAppState((state) => state.updateProfile);
  const toast = useAppState((state) => state.toast);
  const [name, setName] = useState(initialName);
  const [busy, run] = useBusy();

  const save = () =>
    run(async () => {
      try {
        await updateProfile(name);
      } catch (error) {
        toast(errorMessage(error), "error");
        return;
      }
      toast("Account saved");
      onClose();
    });

  return (
    <Modal
      open={open}
      onClose={onClose}
      title="My account"
      onSubmit={() => void save()}
      footer={
        <Button type="submit" loading={busy}>
          Save
        </Button>
      }
    >
      <TextInput label="Name" value={name} onChange={(event) => setName(event.target.value)} />
      <TextInput label="Email" value={email} disabled readOnly />
    </Modal>
  );
}
