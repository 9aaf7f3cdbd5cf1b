import type { ReactNode } from "react";
import { MessageLines } from "./MessageLines";

export interface EmptyStateProps {
  icon?: ReactNode;
  title: ReactNode;
  body?: ReactNode;
  action?: ReactNode;
}

export function EmptyState({ icon, title, body, action }: EmptyStateProps) {
  return (
    <div className="flex flex-col items-center gap-3 px-6 py-14 text-center">
      {icon && <div className="text-muted/60">{icon}</div>}
      <h3 className="font-display text-lg font-bold">{title}</h3>
      {body && <p className="max-w-xs text-sm text-muted">{typeof body === "string" ? <MessageLines text={body} /> : body}</p>}
      {action}
    </div>
  );
}
