import type { ReactNode } from "react";
import { joinClasses } from "./joinClasses";
import { MessageLines } from "./MessageLines";

export interface FormFieldProps {
  label?: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
  htmlFor?: string;
  className?: string;
  children?: ReactNode;
}

export function FormField({ label, hint, error, htmlFor, className, children }: FormFieldProps) {
  return (
    <div className={joinClasses("flex flex-col gap-1", className)}>
      {label !== undefined && label !== "" && (
        <label htmlFor={htmlFor} className="text-[13px] font-semibold text-fg">
          {label}
        </label>
      )}
      {children}
      {error ? (
        <p role="alert" className="text-xs text-danger">
          {typeof error === "string" ? <MessageLines text={error} /> : error}
        </p>
      ) : hint ? (
        <p className="text-xs text-muted">{hint}</p>
      ) : null}
    </div>
  );
}

// Shared by TextInput, TextArea and Select.
export const FIELD_CLASSES =
  "w-full h-11 px-3 rounded-lg border border-line bg-surface text-[15px] text-fg placeholder:text-muted/70 outline-none " +
  "focus:border-primary focus:ring-2 focus:ring-primary/25 disabled:opacity-60";
