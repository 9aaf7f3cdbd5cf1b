import { useState } from "react";
import { appStore } from "../app_state";
import { apiUpdateProfile } from "../server_api";
import { Button } from "../ui_foundation/Button";
import { Modal } from "../ui_foundation/Modal";
import { TextInput } from "../ui_foundation/TextInput";
import { useBusy } from "../ui_foundation/useBusy";
import { errorMessage } from "../ui_foundation/errorMessage";

export interface MyAccountDialogProps {
  open: boolean;
  onClose: () => void;
}

// Mounted only while open, so the name starts from the account's each time.
export function MyAccountDialog({ open, onClose }: MyAccountDialogProps) {
  const account = appStore.getState().account;
  const [name, setName] = useState(account?.name ?? "");
  const [busy, run] = useBusy();

  const save = () =>
    run(async () => {
      const store = appStore.getState();
      try {
        // The profile update replaces the hint too, so the current one goes back unchanged.
        await apiUpdateProfile(name, store.account?.sync?.head.profile?.masterPasswordHint ?? null);
        await store.sync({ silent: true });
      } catch (error) {
        store.toast(errorMessage(error, String(error)), "error");
        return;
      }
      store.toast("Account saved");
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
      <TextInput label="Email" value={account?.email ?? ""} disabled readOnly />
    </Modal>
  );
}
