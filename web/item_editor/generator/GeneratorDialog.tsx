import { Modal } from "../../ui_foundation";
import { GeneratorPanel } from "./GeneratorPanel";
import type { GeneratorOnly } from "./generatorRules";

export interface GeneratorDialogProps {
  open: boolean;
  onClose: () => void;
  only?: GeneratorOnly;
  onUse: (value: string) => void;
}

/** The panel exists only while the dialog is open, so every opening draws a fresh value. */
export function GeneratorDialog({ open, onClose, only, onUse }: GeneratorDialogProps) {
  return (
    <Modal open={open} onClose={onClose} wide title={only === "username" ? "Generate username" : "Generate password"}>
      {open && (
        <GeneratorPanel
          only={only}
          onUse={(value) => {
            onUse(value);
            onClose();
          }}
        />
      )}
    </Modal>
  );
}
