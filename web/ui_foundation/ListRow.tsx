import type { KeyboardEvent, ReactNode } from "react";
import { useNavigate } from "react-router";
import { ChevronRightIcon } from "./icons";
import { joinClasses } from "./joinClasses";

export interface ListRowProps {
  icon?: ReactNode;
  title: ReactNode;
  subtitle?: ReactNode;
  end?: ReactNode;
  onClick?: () => void;
  to?: string;
  danger?: boolean;
  className?: string;
  chevron?: boolean;
}

export function ListRow({ icon, title, subtitle, end, onClick, to, danger, className, chevron }: ListRowProps) {
  const navigate = useNavigate();
  const interactive = onClick !== undefined || to !== undefined;
  const activate = () => (to !== undefined ? navigate(to) : onClick?.());
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    // Only the row itself: Space on a button inside the row is that button's.
    if (event.target !== event.currentTarget) return;
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    activate();
  };
  return (
    <div
      role={interactive ? "button" : undefined}
      tabIndex={interactive ? 0 : undefined}
      onClick={interactive ? activate : undefined}
      onKeyDown={interactive ? onKeyDown : undefined}
      className={joinClasses(
        "flex min-h-14 items-center gap-3 border-b border-line/60 px-4 py-2 last:border-b-0",
        interactive &&
          "cursor-pointer hover:bg-surface-2 active:bg-primary-soft/60 focus-visible:outline-2 focus-visible:-outline-offset-2 focus-visible:outline-primary",
        className,
      )}
    >
      {icon !== undefined && (
        <span className={joinClasses("flex size-6 shrink-0 items-center justify-center", danger ? "text-danger" : "text-muted")}>
          {icon}
        </span>
      )}
      <span className="flex min-w-0 flex-1 flex-col">
        <span className={joinClasses("truncate text-[15px]", danger ? "text-danger" : "text-fg")}>{title}</span>
        {subtitle !== undefined && subtitle !== "" && <span className="truncate text-[13px] text-muted">{subtitle}</span>}
      </span>
      {end}
      {chevron && <ChevronRightIcon aria-hidden="true" className="size-4 shrink-0 text-muted" />}
    </div>
  );
}
