import type { ReactNode } from "react";
import { joinClasses } from "./joinClasses";

export interface ToggleRowProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: ReactNode;
  description?: ReactNode;
  disabled?: boolean;
}

export function ToggleRow({ checked, onChange, label, description, disabled }: ToggleRowProps) {
  return (
    <label className={joinClasses("flex items-center gap-3 px-4 py-3", disabled ? "cursor-not-allowed opacity-50" : "cursor-pointer")}>
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="text-[15px]">{label}</span>
        {description && <span className="mt-0.5 text-xs text-muted">{description}</span>}
      </span>
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        disabled={disabled}
        onClick={() => onChange(!checked)}
        className={joinClasses(
          "relative h-6 w-10 shrink-0 rounded-full transition-colors disabled:cursor-not-allowed",
          checked ? "bg-primary" : "bg-line",
        )}
      >
        <span
          className={joinClasses(
            "absolute top-0.5 left-0.5 size-5 rounded-full bg-white shadow transition-transform",
            checked && "translate-x-4",
          )}
        />
      </button>
    </label>
  );
}
