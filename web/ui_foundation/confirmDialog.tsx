import { useEffect, useState } from "react";
import { DialogFooter } from "./DialogFooter";
import { Modal } from "./Modal";
import { useVaultSessionEnd } from "./vaultSession";

export interface ConfirmOptions {
  title: string;
  body?: string;
  confirmLabel?: string;
  /** Destroys something: drawn as a solid danger button, and the focus starts on Cancel. */
  danger?: boolean;
  /** Accepts a risk (a weak password, secrets leaving the vault): the focus starts on Cancel, so Enter does not accept it. */
  risky?: boolean;
}

interface Request {
  options: ConfirmOptions;
  answer: (confirmed: boolean) => void;
}

// One slot for the whole page: a new request replaces the shown one.
let show: ((request: Request) => void) | null = null;

export function confirmDialog(options: ConfirmOptions): Promise<boolean> {
  return new Promise((answer) => show?.({ options, answer }));
}

export function ConfirmHost() {
  const [request, setRequest] = useState<Request | null>(null);

  useEffect(() => {
    show = setRequest;
    return () => {
      if (show === setRequest) show = null;
    };
  }, []);

  const settle = (confirmed: boolean) => {
    if (!request) return;
    setRequest(null);
    request.answer(confirmed);
  };
  useVaultSessionEnd(request !== null, () => settle(false));

  const options = request?.options;
  // Enter answers with the focused button; for a risk or a loss that must be the safe one.
  const cancelFirst = !!(options?.danger || options?.risky);
  return (
    <Modal
      open={request !== null}
      onClose={() => settle(false)}
      title={options?.title}
      onSubmit={() => settle(true)}
      footer={
        <DialogFooter
          onCancel={() => settle(false)}
          submitLabel={options?.confirmLabel ?? "Yes"}
          destroys={options?.danger}
          cancelFirst={cancelFirst}
        />
      }
    >
      {options?.body && <p className="text-[15px] text-muted">{options.body}</p>}
    </Modal>
  );
}
