import { useId, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useEscapeLayer } from "./escapeLayers";
import { IconButton } from "./IconButton";
import { CloseIcon } from "./icons";
import { joinClasses } from "./joinClasses";

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  wide?: boolean;
}

// The modal never closes itself: it asks its caller through onClose.
export function Modal({ open, onClose, title, children, footer, wide }: ModalProps) {
  const titleId = useId();
  useEscapeLayer(open, onClose);
  if (!open) return null;
  return createPortal(
    <div className="fixed inset-0 z-50 flex animate-fade items-end justify-center md:items-center md:p-4">
      <div className="absolute inset-0 bg-black/45" onClick={onClose} data-testid="modal-backdrop" />
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className={joinClasses(
          "relative flex max-h-[90vh] w-full animate-sheet flex-col rounded-t-2xl bg-bg pb-safe shadow-lg md:rounded-2xl",
          wide ? "md:max-w-xl" : "md:max-w-md",
        )}
      >
        <div className="flex items-center justify-between gap-2 px-5 pt-4 pb-2">
          <h2 id={titleId} className="font-display text-lg font-bold">
            {title}
          </h2>
          <IconButton label="Close" onClick={onClose}>
            <CloseIcon className="size-5" />
          </IconButton>
        </div>
        <div className="scroll-area flex flex-col gap-4 px-5 pb-4">{children}</div>
        {footer && <div className="flex items-center justify-end gap-2 border-t border-line/60 px-5 py-4">{footer}</div>}
      </div>
    </div>,
    document.body,
  );
}
