import type { ReactNode } from "react";
import { useNavigate } from "react-router";
import { IconButton } from "./IconButton";
import { ChevronLeftIcon } from "./icons";
import { joinClasses } from "./joinClasses";

export function Page({ className, children }: { className?: string; children?: ReactNode }) {
  return <div className={joinClasses("flex h-full min-h-0 flex-col", className)}>{children}</div>;
}

export function PageContent({ className, children }: { className?: string; children?: ReactNode }) {
  return (
    <div className="scroll-area min-h-0 flex-1">
      <div className={joinClasses("mx-auto flex w-full max-w-2xl flex-col gap-5 px-4 pt-2 pb-24 md:pb-8", className)}>{children}</div>
    </div>
  );
}

export interface PageHeaderProps {
  title: ReactNode;
  // An action runs, a path is navigated to, anything else goes one step back.
  back?: (() => void) | string | boolean;
  actions?: ReactNode;
  className?: string;
}

export function PageHeader({ title, back, actions, className }: PageHeaderProps) {
  const navigate = useNavigate();
  const goBack = () => {
    if (typeof back === "function") back();
    else if (typeof back === "string") navigate(back);
    else navigate(-1);
  };
  const hasBack = back !== undefined && back !== false;
  return (
    <header className={joinClasses("relative z-10 shrink-0 bg-bg/80 pt-safe backdrop-blur-md", className)}>
      <div className="flex h-14 items-center gap-1 px-2 md:px-4">
        {hasBack && (
          <IconButton label="Back" onClick={goBack}>
            <ChevronLeftIcon className="size-6" />
          </IconButton>
        )}
        <h1 className={joinClasses("min-w-0 flex-1 truncate font-display text-xl font-bold text-fg", !hasBack && "pl-2")}>{title}</h1>
        {actions && <div className="flex items-center gap-1">{actions}</div>}
      </div>
    </header>
  );
}
