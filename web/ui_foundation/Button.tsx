import type { ButtonHTMLAttributes, Ref } from "react";
import { joinClasses } from "./joinClasses";
import { LoaderIcon } from "./icons";

export type ButtonVariant = "primary" | "secondary" | "danger" | "ghost" | "link";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: "md" | "sm";
  block?: boolean;
  loading?: boolean;
  ref?: Ref<HTMLButtonElement>;
}

const VARIANTS: Record<ButtonVariant, string> = {
  primary: "bg-btn text-btn-fg border-btn-border hover:bg-btn-hover",
  secondary: "bg-transparent text-fg border-line hover:border-primary hover:text-primary",
  danger: "bg-transparent text-danger border-danger hover:bg-danger-soft",
  ghost: "bg-transparent text-primary border-transparent hover:bg-primary-soft",
  link: "bg-transparent text-primary border-transparent hover:underline !px-0",
};

const SIZES = {
  md: "h-11 px-5 text-[15px]",
  sm: "h-8 px-3 text-sm",
};

export function Button({ variant = "primary", size = "md", block, loading, disabled, className, children, ref, ...rest }: ButtonProps) {
  return (
    <button
      ref={ref}
      {...rest}
      disabled={disabled || loading}
      aria-busy={loading || undefined}
      className={joinClasses(
        "inline-flex items-center justify-center gap-2 rounded-lg border font-semibold select-none transition-colors duration-150",
        "focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-primary",
        "disabled:cursor-not-allowed disabled:opacity-50",
        SIZES[size],
        VARIANTS[variant],
        block && "w-full",
        className,
      )}
    >
      {/* Still, as every mark of work under way (see `Spinner`). */}
      {loading && <LoaderIcon aria-hidden="true" data-busy="" className="size-4 shrink-0" />}
      {children}
    </button>
  );
}
