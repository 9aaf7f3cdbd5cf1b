import type { ReactNode } from "react";
import { joinClasses } from "./joinClasses";
import { MessageLines } from "./MessageLines";

export type CalloutTone = "info" | "success" | "warning" | "danger";

const TONES: Record<CalloutTone, string> = {
  info: "bg-primary-soft border-primary/40",
  success: "bg-success-soft border-success/40",
  warning: "bg-warning-soft border-warning/40",
  danger: "bg-danger-soft border-danger/40",
};

// A text of several lines (a summary above a transport's own text) shows
// its first line for everyone and the rest beneath it, as a toast does.
export function Callout({ tone = "info", title, children }: { tone?: CalloutTone; title?: ReactNode; children?: ReactNode }) {
  return (
    <div
      role={tone === "danger" ? "alert" : undefined}
      className={joinClasses("rounded-xl border-l-4 px-4 py-3 text-sm text-fg", TONES[tone])}
    >
      {title && <p className="mb-1 font-bold">{title}</p>}
      {typeof children === "string" ? <MessageLines text={children} /> : children}
    </div>
  );
}
