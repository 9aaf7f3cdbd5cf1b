import type { ButtonHTMLAttributes, Ref } from "react";
import { joinClasses } from "./joinClasses";

export interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "type"> {
  label: string;
  ref?: Ref<HTMLButtonElement>;
}

// Always type "button": an icon inside a form must never submit it.
export function IconButton({ label, className, children, ref, ...rest }: IconButtonProps) {
  return (
    <button
      ref={ref}
      {...rest}
      type="button"
      aria-label={label}
      title={label}
      className={joinClasses(
        "inline-flex size-9 shrink-0 items-center justify-center rounded-full text-muted transition-colors",
        "hover:bg-primary-soft hover:text-primary disabled:opacity-40",
        "focus-visible:outline-2 focus-visible:outline-primary",
        className,
      )}
    >
      {children}
    </button>
  );
}
