import type { ReactNode } from "react";
import { joinClasses } from "./joinClasses";

export interface CheckboxProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: ReactNode;
  disabled?: boolean;
}

export function Checkbox({ checked, onChange, label, disabled }: CheckboxProps) {
  return (
    <label
      className={joinClasses("flex items-center gap-2.5 py-1 select-none", disabled ? "cursor-not-allowed opacity-50" : "cursor-pointer")}
    >
      <input
        type="checkbox"
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.target.checked)}
        className="size-[18px] accent-primary disabled:cursor-not-allowed"
      />
      <span className="text-[15px]">{label}</span>
    </label>
  );
}
