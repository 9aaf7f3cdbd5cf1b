import { useState } from "react";
import { Checkbox, DialogFooter, errorMessage, Modal, PasswordInput, useAppState, useBusy } from "../ui_foundation";
import { APP_NAME } from "../server_api";
import { pinError } from "./passwordChecks";

export interface SetPinDialogProps {
  open: boolean;
  onClose: () => void;
}

// Stays mounted while the settings screen is shown, so the restart choice
// keeps its value between openings.
export function SetPinDialog({ open, onClose }: SetPinDialogProps) {
  const [pin, setPinText] = useState("");
  const pinLockOnRestart = useAppState((state) => state.settings.pinLockOnRestart);
  const updateSettings = useAppState((state) => state.updateSettings);
  const setPin = useAppState((state) => state.setPin);
  const toast = useAppState((state) => state.toast);
  const [lockOnRestart, setLockOnRestart] = useState(pinLockOnRestart);
  const [busy, run] = useBusy();

  const save = () => {
    const refusal = pinError(pin);
    if (refusal) {
      toast(refusal, "error");
      return;
    }
    void run(async () => {
      // The PIN's key is kept in memory or stored by this setting, so it goes first.
      updateSettings({ pinLockOnRestart: lockOnRestart });
      try {
        await setPin(pin);
      } catch (error) {
        toast(errorMessage(error), "error");
        return;
      }
      toast("PIN unlock enabled");
      setPinText("");
      onClose();
    });
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      title="Enter PIN code"
      onSubmit={save}
      footer={<DialogFooter onCancel={onClose} submitLabel="Save" busy={busy} />}
    >
      <p className="text-sm text-muted">
        Set your PIN code for unlocking {APP_NAME}. Your PIN settings will be reset if you ever fully log out of the application.
      </p>
      <PasswordInput label="PIN" value={pin} onChange={setPinText} autoFocus inputMode="numeric" />
      <Checkbox checked={lockOnRestart} onChange={setLockOnRestart} label="Lock with master password on app restart" />
    </Modal>
  );
}
