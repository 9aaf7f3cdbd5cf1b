import { useState } from "react";
import { estimatePasswordStrength } from "../generators";
import { Callout, DialogFooter, errorMessage, Modal, PasswordInput, TextInput, useAppState, useBusy } from "../ui_foundation";
import { masterPasswordChangeError } from "./passwordChecks";

export interface ChangeMasterPasswordDialogProps {
  open: boolean;
  onClose: () => void;
}

// Mounted only while open, so every opening starts with empty fields.
export function ChangeMasterPasswordDialog({ open, onClose }: ChangeMasterPasswordDialogProps) {
  const email = useAppState((state) => state.account?.email ?? "");
  const name = useAppState((state) => state.account?.name ?? "");
  const changeMasterPassword = useAppState((state) => state.changeMasterPassword);
  const [current, setCurrent] = useState("");
  const [newPassword, setNewPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [hint, setHint] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, run] = useBusy();

  const strengthHint =
    newPassword === "" ? "At least 12 characters." : `Strength: ${estimatePasswordStrength(newPassword, [email, name]).label}`;

  const submit = () => {
    void run(async () => {
      setError(null);
      const refusal = masterPasswordChangeError({ newPassword, confirmation, hint });
      if (refusal) {
        setError(refusal);
        return;
      }
      try {
        // The store checks the current password first, and logs out once the change is made.
        await changeMasterPassword(current, newPassword, hint);
      } catch (failure) {
        setError(errorMessage(failure, "Could not change password"));
        return;
      }
      onClose();
    });
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      title="Change master password"
      onSubmit={submit}
      footer={<DialogFooter onCancel={onClose} submitLabel="Change master password" busy={busy} />}
    >
      <Callout tone="warning">
        Proceeding will log you out of your current session, requiring you to log back in. Active sessions on other devices may continue to
        remain active for up to one hour.
      </Callout>
      <PasswordInput label="Current master password" value={current} onChange={setCurrent} autoComplete="current-password" autoFocus />
      <PasswordInput
        label="New master password"
        value={newPassword}
        onChange={setNewPassword}
        autoComplete="new-password"
        hint={strengthHint}
      />
      <PasswordInput label="Confirm new master password" value={confirmation} onChange={setConfirmation} autoComplete="new-password" />
      <TextInput label="Master password hint (optional)" value={hint} onChange={(event) => setHint(event.target.value)} />
      {error && <Callout tone="danger">{error}</Callout>}
    </Modal>
  );
}
