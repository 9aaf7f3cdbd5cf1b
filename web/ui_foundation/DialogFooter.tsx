import type { ReactNode } from "react";
import { Button } from "./Button";

export interface DialogFooterProps {
  /** Cancel's action, the dialog's own way out. */
  onCancel: () => void;
  /** The primary button's content; the button submits the dialog's form (`Modal`'s `onSubmit`). */
  submitLabel: ReactNode;
  busy?: boolean;
  disabled?: boolean;
  /** The answer destroys something: the primary button is drawn as a solid danger button. */
  destroys?: boolean;
  /** The focus starts on Cancel, so that Enter does not accept a risk or a loss. */
  cancelFirst?: boolean;
  /** An action beside the answer (a Delete), in the danger style at the left edge. */
  danger?: { label: ReactNode; onClick: () => void };
}

/** The buttons of a dialog that asks for one answer, for `Modal`'s `footer`: an optional danger action, Cancel, the primary one. */
export function DialogFooter({ onCancel, submitLabel, busy, disabled, destroys, cancelFirst, danger }: DialogFooterProps) {
  return (
    <>
      {danger && (
        <Button type="button" variant="danger" className="mr-auto" onClick={danger.onClick}>
          {danger.label}
        </Button>
      )}
      <Button type="button" variant="secondary" onClick={onCancel} data-autofocus={cancelFirst || undefined}>
        Cancel
      </Button>
      <Button
        type="submit"
        variant={destroys ? "danger" : "primary"}
        className={destroys ? "!bg-danger !text-white !border-danger" : undefined}
        loading={busy}
        disabled={disabled}
      >
        {submitLabel}
      </Button>
    </>
  );
}
