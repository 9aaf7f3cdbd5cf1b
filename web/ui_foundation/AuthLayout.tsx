import type { ReactNode } from "react";
import { LogoMark, Wordmark } from "./Logo";

export interface AuthLayoutProps {
  title: ReactNode;
  subtitle?: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
}

// The frame of the logged-out and locked pages.
export function AuthLayout({ title, subtitle, children, footer }: AuthLayoutProps) {
  return (
    <div className="scroll-area flex min-h-full flex-col pt-safe pb-safe">
      <div className="flex flex-1 flex-col items-center justify-center px-4 py-10">
        <LogoMark className="mb-4 size-20" />
        <Wordmark className="mb-6" />
        <h1 className="text-center font-display text-2xl font-bold">{title}</h1>
        {subtitle && <p className="mt-2 max-w-sm text-center text-[15px] text-muted">{subtitle}</p>}
        <div className="mt-7 flex w-full max-w-md flex-col gap-4 rounded-lg border border-line bg-surface/90 p-5 shadow-[0_4px_4px_rgb(0_0_0/0.1)] backdrop-blur-sm sm:p-7">
          {children}
        </div>
        {footer && <div className="mt-6 text-center text-sm text-muted">{footer}</div>}
      </div>
    </div>
  );
}
