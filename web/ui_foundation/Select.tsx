import { useId, type ReactNode, type SelectHTMLAttributes } from "react";
import { FIELD_CLASSES, FormField } from "./FormField";
import { joinClasses } from "./joinClasses";

export interface SelectProps extends SelectHTMLAttributes<HTMLSelectElement> {
  label?: ReactNode;
  hint?: ReactNode;
}

export function Select({ label, hint, className, id, children, ...rest }: SelectProps) {
  const generated = useId();
  const fieldId = id ?? generated;
  return (
    <FormField label={label} hint={hint} htmlFor={fieldId} className={className}>
      <div className="relative">
        <select id={fieldId} {...rest} className={joinClasses(FIELD_CLASSES, "appearance-none pr-9")}>
          {children}
        </select>
        <svg
          viewBox="0 0 24 24"
          aria-hidden="true"
          className="pointer-events-none absolute top-1/2 right-3 w-4 -translate-y-1/2"
          fill="none"
          stroke="#5a6d91"
          strokeWidth="2"
          strokeLinecap="round"
          strokeLinejoin="round"
        >
          <path d="m6 9 6 6 6-6" />
        </svg>
      </div>
    </FormField>
  );
}
