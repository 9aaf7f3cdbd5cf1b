import { type InputHTMLAttributes, useState } from "react";
import { FIELD_CLASSES } from "./FormField";
import { joinClasses } from "./joinClasses";

/** A decimal integer in min..max; `empty` stands for text without digits. */
export function readClampedInteger(text: string, min: number, max: number, empty: number): number {
  const parsed = Number.parseInt(text.trim(), 10);
  const value = Number.isNaN(parsed) ? empty : parsed;
  return Math.min(max, Math.max(min, value));
}

export interface NumberFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "min" | "max" | "type"> {
  value: number;
  min: number;
  max: number;
  /** The value text without digits stands for (clamped too). */
  empty?: number;
  onChange: (value: number) => void;
}

/**
 * Keeps the typed text while focused and reports the clamped number on blur
 * or Enter, so typing "20" gives 20 rather than a clamp after the first digit.
 */
export function NumberField({ value, min, max, empty = min, onChange, className, onBlur, onKeyDown, onFocus, ...rest }: NumberFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const commit = () => {
    if (draft === null) return;
    setDraft(null);
    onChange(readClampedInteger(draft, min, max, empty));
  };
  return (
    <input
      {...rest}
      type="text"
      inputMode="numeric"
      value={draft ?? String(value)}
      onFocus={(event) => {
        setDraft(String(value));
        onFocus?.(event);
      }}
      onChange={(event) => setDraft(event.target.value)}
      onBlur={(event) => {
        commit();
        onBlur?.(event);
      }}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          commit();
        }
        onKeyDown?.(event);
      }}
      className={joinClasses(FIELD_CLASSES, className)}
    />
  );
}
