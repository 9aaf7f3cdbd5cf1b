import { useId } from "react";
import { IconButton } from "./IconButton";
import { NumberField } from "./NumberField";

export interface NumberStepperProps {
  label: string;
  value: number;
  min: number;
  max: number;
  onChange: (value: number) => void;
}

/** "−", a number field and "+"; each step reports, even one held at a bound. */
export function NumberStepper({ label, value, min, max, onChange }: NumberStepperProps) {
  const id = useId();
  return (
    <div className="flex items-center gap-2 px-4 py-2.5">
      <label htmlFor={id} className="min-w-0 flex-1 text-[15px]">
        {label}
      </label>
      <IconButton label={`Decrease ${label.toLowerCase()}`} onClick={() => onChange(Math.max(min, value - 1))}>
        <span aria-hidden="true" className="text-lg leading-none">
          −
        </span>
      </IconButton>
      <NumberField id={id} value={value} min={min} max={max} empty={0} onChange={onChange} className="!w-16 text-center" />
      <IconButton label={`Increase ${label.toLowerCase()}`} onClick={() => onChange(Math.min(max, value + 1))}>
        <span aria-hidden="true" className="text-lg leading-none">
          +
        </span>
      </IconButton>
    </div>
  );
}
