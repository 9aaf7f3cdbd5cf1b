import { createPortal } from "react-dom";
import { joinClasses } from "./joinClasses";
import { MessageLines } from "./MessageLines";
import { useAppState } from "./useAppState";

export function Toaster() {
  const toasts = useAppState((state) => state.toasts);
  const dismissToast = useAppState((state) => state.dismissToast);
  return createPortal(
    <div
      aria-live="polite"
      className={joinClasses(
        "pointer-events-none fixed inset-x-0 z-60 flex flex-col items-center gap-2 px-4",
        "bottom-[calc(5rem+env(safe-area-inset-bottom))] md:bottom-[calc(1.5rem+env(safe-area-inset-bottom))]",
      )}
    >
      {toasts.map((toast) => (
        <div
          key={toast.id}
          role={toast.kind === "error" ? "alert" : "status"}
          onClick={() => dismissToast(toast.id)}
          className={joinClasses(
            "pointer-events-auto max-w-sm animate-toast cursor-pointer rounded-xl px-4 py-3 text-sm font-medium shadow-lg",
            toast.kind === "error" ? "bg-danger text-white" : "bg-fg text-bg",
          )}
        >
          <MessageLines text={toast.message} />
        </div>
      ))}
    </div>,
    document.body,
  );
}
