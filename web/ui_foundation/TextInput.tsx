import { useId, type InputHTMLAttributes, type ReactNode, type Ref } from "react";
import { FIELD_CLASSES, FormField } from "./FormField";
import { joinClasses } from "./joinClasses";

export interface TextInputProps extends InputHTMLAttributes<HTMLInputElement> {
  label?: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
  end?: ReactNode;
  ref?: Ref<HTMLInputElement>;
}

export function TextInput({ label, hint, error, end, className, id, ref, ...rest }: TextInputProps) {
  const generated = useId();
  const inputId = id ?? generated;
  const invalid = error ? true : undefined;
  return (
    <FormField label={label} hint={hint} error={error} htmlFor={inputId} className={className}>
      {end === undefined || end === null ? (
        <input
          ref={ref}
          id={inputId}
          aria-invalid={invalid}
          {...rest}
          className={joinClasses(FIELD_CLASSES, Boolean(error) && "border-danger")}
        />
      ) : (
        <div
          className={joinClasses(
            "flex items-center rounded-lg border border-line bg-surface pr-1",
            "focus-within:border-primary focus-within:ring-2 focus-within:ring-primary/25",
            Boolean(error) && "border-danger",
          )}
        >
          <input
            ref={ref}
            id={inputId}
            aria-invalid={invalid}
            {...rest}
            className="h-11 min-w-0 flex-1 bg-transparent px-3 text-[15px] text-fg outline-none placeholder:text-muted/70 disabled:opacity-60"
          />
          {end}
        </div>
      )}
    </FormField>
  );
}
